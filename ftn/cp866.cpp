#include "ftn/cp866.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QV_CP866_SSSE3 1
#include <immintrin.h>
#else
#define QV_CP866_SSSE3 0
#endif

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

// Bytes for U+0400..U+047F (lead bytes D0 and D1), the substitute where the
// code page lacks the character.
constexpr std::array<unsigned char, 128> buildCyrillic() {
  std::array<unsigned char, 128> r{};
  for (int i = 0; i < 128; ++i) {
    unsigned char b = kReverse[0x400 + i];
    r[i] = b != 0 ? b : static_cast<unsigned char>(kCp866Substitute);
  }
  return r;
}
constexpr auto kCyrillic = buildCyrillic();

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


// Converts characters starting before `stop` (and while input and output
// last), advancing p and o.
void encodeScalar(const unsigned char*& p, const unsigned char* end, char*& o, char* olim,
                  const unsigned char* stop) {
  if (stop > end) stop = end;
  while (p < stop && o < olim) {
    if (*p < 0x80) {
      std::size_t lim = static_cast<std::size_t>(end - p);
      if (static_cast<std::size_t>(olim - o) < lim) lim = static_cast<std::size_t>(olim - o);
      std::size_t k = asciiPrefix(p, lim);
      std::memcpy(o, p, k);
      o += k;
      p += k;
      continue;
    }
    // A run of non-ASCII characters. The Cyrillic letters (lead bytes D0 and
    // D1) by a direct table, other characters through the full decoder.
    do {
      unsigned char c = *p;
      if ((c & 0xFE) == 0xD0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
        *o++ = static_cast<char>(kCyrillic[((c & 1) << 6) | (p[1] & 0x3F)]);
        p += 2;
      } else if (c >= 0x80) {
        std::string_view rest(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
        base::utf8::Rune r = base::utf8::decode(rest, 0);
        *o++ = r.cp == base::utf8::kInvalid ? kCp866Substitute : mapRune(r.cp);
        p += r.len;
      } else {
        *o++ = static_cast<char>(c);  // a lone ASCII byte inside the run (a blank between words)
        ++p;
      }
    } while (p < stop && o < olim && (*p >= 0x80 || (end - p >= 2 && p[1] >= 0x80)));
  }
}

#if QV_CP866_SSSE3
bool haveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

// kCompact[m]: the indices of the set bits of m, in order, then zeros: the
// shuffle that gathers the kept bytes of an 8-byte half to its front.
constexpr std::array<std::array<unsigned char, 8>, 256> buildCompact() {
  std::array<std::array<unsigned char, 8>, 256> t{};
  for (int m = 0; m < 256; ++m) {
    int k = 0;
    for (int i = 0; i < 8; ++i)
      if (m & (1 << i)) t[m][k++] = static_cast<unsigned char>(i);
  }
  return t;
}
constexpr auto kCompact = buildCompact();

constexpr std::array<unsigned char, 256> buildBitCount() {
  std::array<unsigned char, 256> t{};
  for (int m = 0; m < 256; ++m)
    for (int i = 0; i < 8; ++i) t[m] = static_cast<unsigned char>(t[m] + ((m >> i) & 1));
  return t;
}
constexpr auto kBitCount = buildBitCount();

// Converts the 16 input bytes at p (or 15, when a two-byte character starts
// at the last one) when they hold only ASCII and the Cyrillic letters А..я
// (U+0410..U+044F, which map to 80..AF and E0..EF by an offset); writes up
// to 24 bytes at o, of which the characters' count are kept. Returns false,
// with nothing consumed, for anything else.
__attribute__((target("ssse3"), always_inline)) inline bool encodeBlockSsse3(const unsigned char*& p, char*& o) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned asciiM = 0xFFFFu & ~static_cast<unsigned>(_mm_movemask_epi8(v));
  if (asciiM == 0xFFFFu) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    p += 16;
    o += 16;
    return true;
  }
  const __m128i next = _mm_srli_si128(v, 1);  // next[i] = v[i + 1]; 0 at the end
  // A good lead is D0 followed by 90..BF (U+0410..U+043F, to 80..AF) or D1
  // followed by 80..8F (U+0440..U+044F, to E0..EF). With r = next - base
  // (base 90 after D0, 80 after D1) the pair is good when r <= lim (2F
  // after D0, 0F after D1), and its byte is r + 80 (D0) or r + E0 (D1).
  const __m128i isLead = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFE))),
                                        _mm_set1_epi8(static_cast<char>(0xD0)));
  const __m128i isD0 = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xD0)));
  const __m128i r = _mm_sub_epi8(next, _mm_add_epi8(_mm_set1_epi8(static_cast<char>(0x80)),
                                                    _mm_and_si128(isD0, _mm_set1_epi8(0x10))));
  const __m128i lim = _mm_add_epi8(_mm_set1_epi8(0x0F), _mm_and_si128(isD0, _mm_set1_epi8(0x20)));
  const __m128i leadV = _mm_and_si128(isLead, _mm_cmpeq_epi8(_mm_max_epu8(r, lim), lim));
  const unsigned leadM = static_cast<unsigned>(_mm_movemask_epi8(leadV));
  // Every byte must be ASCII, a good lead or the byte after a good lead. (A
  // lead in the last position has no good continuation in `next`.)
  unsigned n = 16, all = 0xFFFFu;
  unsigned nonAscii = ~asciiM & 0xFFFFu;
  if (p[15] >= 0xC0) {  // the last byte starts a sequence: leave it for the next block
    n = 15;
    all = 0x7FFFu;
    nonAscii &= 0x7FFFu;
  }
  const unsigned contM = (leadM << 1) & all;
  if ((leadM | contM) != nonAscii) return false;
  // The lead positions take the letter's byte, the ASCII bytes stay; the
  // continuation bytes are then squeezed out.
  const __m128i letter = _mm_add_epi8(
      r, _mm_sub_epi8(_mm_set1_epi8(static_cast<char>(0xE0)), _mm_and_si128(isD0, _mm_set1_epi8(0x60))));
  const __m128i val = _mm_or_si128(_mm_and_si128(leadV, letter), _mm_andnot_si128(leadV, v));
  const unsigned keep = ~contM & all;
  const unsigned lo = keep & 0xFFu, hi = keep >> 8;
  std::uint64_t lmask, hmask;
  std::memcpy(&lmask, kCompact[lo].data(), 8);
  std::memcpy(&hmask, kCompact[hi].data(), 8);
  hmask += 0x0808080808080808ULL;  // indices into the upper half
  const __m128i outLo = _mm_shuffle_epi8(val, _mm_cvtsi64_si128(static_cast<long long>(lmask)));
  const __m128i outHi = _mm_shuffle_epi8(val, _mm_cvtsi64_si128(static_cast<long long>(hmask)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), outLo);
  o += kBitCount[lo];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), outHi);
  o += kBitCount[hi];
  p += n;
  return true;
}

// Converts block by block while 16 input bytes and 24 bytes of room remain.
__attribute__((target("ssse3"))) void encodeBlocksSsse3(const unsigned char*& p, const unsigned char* end, char*& o,
                                                         char* olim) {
  while (end - p >= 16 && olim - o >= 24) {
    if (!encodeBlockSsse3(p, o)) encodeScalar(p, end, o, olim, p + 16);
  }
}
#endif

}  // namespace

char cp866Byte(char32_t cp) { return mapRune(cp); }

char32_t cp866Rune(unsigned char b) { return b < 0x80 ? b : kCp866Upper[b - 0x80]; }

std::size_t encodeCp866(std::string_view& in, std::size_t& maxChars, char* out, std::size_t cap) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(in.data());
  const auto* p = begin;
  const auto* const end = begin + in.size();
  // One output byte per character: the output limit is also the character limit.
  const std::size_t room = maxChars < cap ? maxChars : cap;
  char* o = out;
  char* const olim = out + room;
#if QV_CP866_SSSE3
  if (haveSsse3()) encodeBlocksSsse3(p, end, o, olim);
#endif
  encodeScalar(p, end, o, olim, end);
  in.remove_prefix(static_cast<std::size_t>(p - begin));
  maxChars -= static_cast<std::size_t>(o - out);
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
