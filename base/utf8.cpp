#include "base/utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace base::utf8 {

Rune decodeMultiByte(std::string_view s, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  std::size_t avail = s.size() - i;
  unsigned char c = p[0];
  if (c < 0x80) return {c, 1};
  int len;
  char32_t cp;
  char32_t min;
  if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; min = 0x80; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; min = 0x800; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
  else return {kInvalid, 1};
  if (avail < static_cast<std::size_t>(len)) {
    // Still must be invalid as a single byte.
    return {kInvalid, 1};
  }
  for (int k = 1; k < len; ++k) {
    unsigned char cc = p[k];
    if ((cc & 0xC0) != 0x80) return {kInvalid, 1};
    cp = (cp << 6) | (cc & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kInvalid, 1};
  return {cp, len};
}

void append(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t prefixBytes(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (n > 0 && i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : decode(s, i).len;
    --n;
  }
  return i;
}

std::size_t count(std::string_view s) {
  std::size_t i = 0, n = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : decode(s, i).len;
    ++n;
  }
  return n;
}

namespace {

// Scalar check, the reference for the vector one.
bool validScalar(const unsigned char* p, const unsigned char* end) {
  auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  while (p < end) {
    // ASCII, sixteen bytes at a time.
    while (end - p >= 16) {
      std::uint64_t a, b;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + 8, 8);
      if ((a | b) & 0x8080808080808080ULL) break;
      p += 16;
    }
    if (p >= end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    const std::ptrdiff_t avail = end - p;
    if (c >= 0xC2 && c <= 0xDF) {
      if (avail < 2 || !cont(p[1])) return false;
      p += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (avail < 3 || !cont(p[1]) || !cont(p[2])) return false;
      if (c == 0xE0 && p[1] < 0xA0) return false;  // overlong
      if (c == 0xED && p[1] > 0x9F) return false;  // surrogate
      p += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (avail < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3])) return false;
      if (c == 0xF0 && p[1] < 0x90) return false;  // overlong
      if (c == 0xF4 && p[1] > 0x8F) return false;  // above U+10FFFF
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen bytes at a time, after the lookup-table method of Keiser and
// Lemire ("Validating UTF-8 In Less Than One Instruction Per Byte", 2021):
// three table look-ups classify each byte pair by the high nibble of the
// first byte, its low nibble and the high nibble of the second; their
// intersection holds the error classes of that pair, and the bytes that
// must be third or fourth of a sequence are checked separately.
constexpr std::uint8_t kTooShort = 1 << 0;    // a lead byte not followed by a continuation
constexpr std::uint8_t kTooLong = 1 << 1;     // ASCII followed by a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;   // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;    // F4 90..BF, F5.. any continuation
constexpr std::uint8_t kSurrogate = 1 << 4;   // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;   // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6;   // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;    // continuation followed by continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

struct Ssse3State {
  __m128i prevInput, prevIncomplete, error;
};

__attribute__((target("ssse3"), always_inline)) inline void checkBlockSsse3(Ssse3State& st, __m128i input) {
  if (_mm_movemask_epi8(input) == 0) {  // ASCII: only a sequence left open before it is wrong
    st.error = _mm_or_si128(st.error, st.prevIncomplete);
    st.prevIncomplete = _mm_setzero_si128();
    st.prevInput = input;
    return;
  }
  const __m128i byte1High = _mm_setr_epi8(
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
      static_cast<char>(kTwoConts), static_cast<char>(kTwoConts), static_cast<char>(kTwoConts),
      static_cast<char>(kTwoConts), kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
  const __m128i byte1Low = _mm_setr_epi8(
      static_cast<char>(kCarry | kOverlong3 | kOverlong2 | kOverlong4), static_cast<char>(kCarry | kOverlong2),
      static_cast<char>(kCarry), static_cast<char>(kCarry), static_cast<char>(kCarry | kTooLarge),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000), static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000), static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000), static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000), static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000 | kSurrogate),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000), static_cast<char>(kCarry | kTooLarge | kTooLarge1000));
  const __m128i byte2High = _mm_setr_epi8(
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4),
      static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge),
      static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge),
      static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge),
      kTooShort, kTooShort, kTooShort, kTooShort);
  // The last bytes of a block that start a sequence the block does not end.
  const __m128i incompleteMax = _mm_setr_epi8(
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  const __m128i nibble = _mm_set1_epi8(0x0F);

  __m128i prev1 = _mm_alignr_epi8(input, st.prevInput, 15);
  __m128i sc = _mm_and_si128(
      _mm_and_si128(_mm_shuffle_epi8(byte1High, _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble)),
                    _mm_shuffle_epi8(byte1Low, _mm_and_si128(prev1, nibble))),
      _mm_shuffle_epi8(byte2High, _mm_and_si128(_mm_srli_epi16(input, 4), nibble)));
  __m128i prev2 = _mm_alignr_epi8(input, st.prevInput, 14);
  __m128i prev3 = _mm_alignr_epi8(input, st.prevInput, 13);
  __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  __m128i must23 = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
  st.error = _mm_or_si128(st.error, _mm_xor_si128(must23, sc));
  st.prevIncomplete = _mm_subs_epu8(input, incompleteMax);
  st.prevInput = input;
}

__attribute__((target("ssse3"))) bool validSsse3(const unsigned char* p, const unsigned char* end) {
  Ssse3State st{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  for (; end - p >= 16; p += 16) checkBlockSsse3(st, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  // The rest, padded with NULs, which also shows a sequence left open at
  // the end.
  alignas(16) unsigned char tail[16] = {};
  std::memcpy(tail, p, static_cast<std::size_t>(end - p));
  checkBlockSsse3(st, _mm_load_si128(reinterpret_cast<const __m128i*>(tail)));
  __m128i error = _mm_or_si128(st.error, st.prevIncomplete);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
}
#endif

}  // namespace

bool valid(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
#if defined(__x86_64__) || defined(__i386__)
  static const bool haveSsse3 = __builtin_cpu_supports("ssse3");
  if (haveSsse3 && s.size() >= 64) return validSsse3(p, p + s.size());
#endif
  return validScalar(p, p + s.size());
}

std::string sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Rune r = decode(s, i);
    if (r.cp == kInvalid) append(out, 0xFFFD);
    else out.append(s.substr(i, r.len));
    i += r.len;
  }
  return out;
}

std::size_t countValid(std::string_view s) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const char* p = s.data();
  std::size_t left = s.size();
  std::size_t continuation = 0;
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    // Bit 7 of each byte whose bit 7 is set and bit 6 clear; summed into
    // the top byte (at most 8, no carry).
    const std::uint64_t marks = (w & ~(w << 1) & kHigh) >> 7;
    continuation += static_cast<std::size_t>((marks * kOnes) >> 56);
  }
  for (; left > 0; ++p, --left) continuation += (static_cast<unsigned char>(*p) & 0xC0) == 0x80;
  return s.size() - continuation;
}

bool isWhiteSpace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Start of the last unit of s (s not empty): a valid sequence ending exactly
// at the end, else the last byte alone.
std::size_t lastStart(std::string_view s) {
  std::size_t i = s.size() - 1;
  for (int k = 0; k < 3 && i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; ++k) --i;
  const Rune r = decode(s, i);
  return i + static_cast<std::size_t>(r.len) == s.size() ? i : s.size() - 1;
}

}  // namespace

std::string_view trimLeftWhiteSpace(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const Rune r = decode(s, i);
    if (!isWhiteSpace(r.cp)) break;
    i += static_cast<std::size_t>(r.len);
  }
  return s.substr(i);
}

std::string_view trimWhiteSpace(std::string_view s) {
  s = trimLeftWhiteSpace(s);
  while (!s.empty()) {
    const unsigned char c = static_cast<unsigned char>(s.back());
    if (c < 0x80) {
      if (!isWhiteSpace(c)) break;
      s.remove_suffix(1);
      continue;
    }
    const std::size_t i = lastStart(s);
    if (!isWhiteSpace(decode(s, i).cp)) break;
    s = s.substr(0, i);
  }
  return s;
}

char32_t firstUnit(std::string_view s) { return decode(s, 0).cp; }

char32_t lastUnit(std::string_view s) { return decode(s, lastStart(s)).cp; }

}  // namespace base::utf8
