#include "app/feed/json_strings.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.h"

namespace feeds {
namespace {

// The first byte at or after p that is a quote, a backslash or a control
// character (below 0x20), or end.
const char* nextSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                                     _mm_cmpeq_epi8(_mm_min_epu8(x, control), x));
    if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p != end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

// Four hex digits at p (which has them), or -1.
int hex4(const char* p) {
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return -1;
    v = v * 16 + d;
  }
  return v;
}

bool highSurrogate(int cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool lowSurrogate(int cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

// Steps p over the escape it points at, handing the character it stands for
// to `put`; false, p left as it is, for one the JSON library refuses (an
// unknown escape, a \u without four hex digits, a surrogate out of its pair).
template <class Put>
bool stepEscape(const char*& p, const char* end, Put&& put) {
  if (end - p < 2) return false;
  char32_t c;
  switch (p[1]) {
    case '"': case '\\': case '/': c = static_cast<unsigned char>(p[1]); break;
    case 'b': c = '\b'; break;
    case 'f': c = '\f'; break;
    case 'n': c = '\n'; break;
    case 'r': c = '\r'; break;
    case 't': c = '\t'; break;
    case 'u': {
      const int cp = end - p >= 6 ? hex4(p + 2) : -1;
      if (cp < 0 || lowSurrogate(cp)) return false;
      if (!highSurrogate(cp)) {
        put(static_cast<char32_t>(cp));
        p += 6;
        return true;
      }
      const int low = end - p >= 12 && p[6] == '\\' && p[7] == 'u' ? hex4(p + 8) : -1;
      if (!lowSurrogate(low)) return false;
      put(static_cast<char32_t>(0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00)));
      p += 12;
      return true;
    }
    default: return false;
  }
  put(c);
  p += 2;
  return true;
}

// The closing quote of the literal whose contents start at p, or null when
// the literal has none or the JSON library would refuse it.
const char* closingQuote(const char* p, const char* end) {
  for (;;) {
    p = nextSpecial(p, end);
    if (p == end) return nullptr;
    if (*p == '"') return p;
    if (*p != '\\' || !stepEscape(p, end, [](char32_t) {})) return nullptr;  // or a control character
  }
}

}  // namespace

std::optional<JsonSkeleton> cutLongStrings(std::string_view document) {
  JsonSkeleton skeleton;
  const char* p = document.data();
  const char* const end = p + document.size();
  const char* copied = p;  // what is before it is in the skeleton
  std::size_t ordinal = 0;
  while (const void* found = std::memchr(p, '"', end - p)) {
    const char* open = static_cast<const char*>(found);
    const char* close = closingQuote(open + 1, end);
    if (!close) return std::nullopt;
    if (static_cast<std::size_t>(close - open - 1) >= kLongString) {
      skeleton.text.append(copied, open + 1);
      skeleton.cut.push_back({ordinal, {open + 1, close}});
      copied = close;
    }
    ++ordinal;
    p = close + 1;
  }
  skeleton.text.append(copied, end);
  return skeleton;
}

void appendJsonString(std::string& out, std::string_view contents) {
  const char* p = contents.data();
  const char* const end = p + contents.size();
  while (const void* found = std::memchr(p, '\\', end - p)) {
    const char* escape = static_cast<const char*>(found);
    out.append(p, escape);
    p = escape;
    // An escape cutLongStrings would not have passed: the rest as it stands.
    if (!stepEscape(p, end, [&out](char32_t c) { base::utf8::append(out, c); })) break;
  }
  out.append(p, end);
}

std::string decodeJsonString(std::string_view contents) {
  std::string out;
  out.reserve(contents.size());
  appendJsonString(out, contents);
  return out;
}

}  // namespace feeds
