#include "ftn/cp866.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace ftn {

namespace {

#include "ftn/cp866_table.inc"

// The highest code point of the upper half (U+25A0, black square).
constexpr char32_t kMaxMapped = 0x25A0;

// Reverse of kCp866Upper: code point -> byte, 0 where unmapped (no upper-half
// byte is 0). About 9.6 KB, built at compile time.
constexpr std::array<unsigned char, kMaxMapped + 1> buildReverse() {
  std::array<unsigned char, kMaxMapped + 1> r{};
  for (int i = 0; i < 128; ++i) r[kCp866Upper[i]] = static_cast<unsigned char>(0x80 + i);
  return r;
}
constexpr auto kReverse = buildReverse();

inline char mapRune(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  if (cp <= kMaxMapped) {
    unsigned char b = kReverse[cp];
    if (b != 0) return static_cast<char>(b);
  }
  return kCp866Substitute;
}

// Length of the leading run of ASCII bytes in p[0..n).
inline std::size_t asciiPrefix(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ULL) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

}  // namespace

char cp866Byte(char32_t cp) { return mapRune(cp); }

char32_t cp866Rune(unsigned char b) { return b < 0x80 ? b : kCp866Upper[b - 0x80]; }

std::size_t encodeCp866(std::string_view& in, std::size_t& maxChars, char* out, std::size_t cap) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(in.data());
  const auto* p = begin;
  const auto* const end = begin + in.size();
  char* o = out;
  char* const oend = out + cap;
  std::size_t chars = maxChars;
  while (p < end && o < oend && chars > 0) {
    std::size_t lim = static_cast<std::size_t>(end - p);
    if (static_cast<std::size_t>(oend - o) < lim) lim = static_cast<std::size_t>(oend - o);
    if (chars < lim) lim = chars;
    std::size_t k = asciiPrefix(p, lim);
    if (k > 0) {
      std::memcpy(o, p, k);
      o += k;
      p += k;
      chars -= k;
      continue;
    }
    // A non-ASCII byte. Two-byte sequences (Cyrillic among them) inline.
    unsigned char c = *p;
    if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      *o++ = mapRune((static_cast<char32_t>(c & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else {
      std::string_view rest(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
      base::utf8::Rune r = base::utf8::decode(rest, 0);
      *o++ = r.cp == base::utf8::kInvalid ? kCp866Substitute : mapRune(r.cp);
      p += r.len;
    }
    --chars;
  }
  in.remove_prefix(static_cast<std::size_t>(p - begin));
  maxChars = chars;
  return static_cast<std::size_t>(o - out);
}

std::string toCp866(std::string_view in) {
  std::string out(in.size(), '\0');  // never more bytes than the input has
  std::size_t chars = in.size();
  std::size_t n = encodeCp866(in, chars, out.data(), out.size());
  out.resize(n);
  return out;
}

}  // namespace ftn
