#include "ftn/charset.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/utf8.h"
#include "ftn/cp866.h"
#include "ftn/transliterate.h"

namespace ftn {

namespace {

#include "ftn/charset_tables.inc"

struct SetInfo {
  Charmap map;
  std::string_view name;
  std::string_view chrs;
};

constexpr SetInfo kSets[] = {
    {Charmap::CP866, "CP866", "CP866 2"},   {Charmap::CP437, "CP437", "CP437 2"},
    {Charmap::CP850, "CP850", "CP850 2"},   {Charmap::CP1251, "CP1251", "CP1251 2"},
    {Charmap::KOI8R, "KOI8-R", "KOI8-R 2"}, {Charmap::LATIN1, "LATIN-1", "LATIN-1 2"},
    {Charmap::UTF8, "UTF-8", "UTF-8 4"},
};

constexpr char kSubstitute = 0x1A;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// The highest code point of any upper half (U+25A0, black square).
constexpr char32_t kMaxMapped = 0x25A0;
constexpr std::size_t kTables = sizeof kUpperHalves / sizeof kUpperHalves[0];

// Code point -> byte for each generated set, 0 where unmapped (no upper-half
// byte is 0). About 9.6 KB per set, built at compile time.
using Reverse = std::array<unsigned char, kMaxMapped + 1>;
constexpr std::array<Reverse, kTables> buildReverse() {
  std::array<Reverse, kTables> r{};
  for (std::size_t k = 0; k < kTables; ++k)
    for (int i = 127; i >= 0; --i)  // where two bytes hold one character, the lower wins
      if (kUpperHalves[k][i] != 0) r[k][kUpperHalves[k][i]] = static_cast<unsigned char>(0x80 + i);
  return r;
}
constexpr auto kReverse = buildReverse();

const Reverse* reverseFor(Charmap m) {
  switch (m) {
    case Charmap::CP437: return &kReverse[0];
    case Charmap::CP850: return &kReverse[1];
    case Charmap::CP1251: return &kReverse[2];
    case Charmap::KOI8R: return &kReverse[3];
    case Charmap::LATIN1: return &kReverse[4];
    default: return nullptr;
  }
}

// The byte of `cp` in the single-byte set, or 0 when the set lacks it.
inline unsigned char byteOf(Charmap m, const Reverse* rev, char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp == 0 ? 0 : cp);
  if (m == Charmap::CP866) {
    char b = cp866Byte(cp);
    return b == kCp866Substitute ? 0 : static_cast<unsigned char>(b);
  }
  return cp <= kMaxMapped ? (*rev)[cp] : 0;
}

}  // namespace

std::optional<Charmap> charmapByName(std::string_view name) {
  std::string up(name);
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (up == "ISO-8859-1") return Charmap::LATIN1;
  for (const SetInfo& s : kSets)
    if (up == s.name) return s.map;
  return std::nullopt;
}

std::string_view charmapName(Charmap m) { return kSets[static_cast<int>(m)].name; }

std::string_view chrsValue(Charmap m) { return kSets[static_cast<int>(m)].chrs; }

bool inCharmap(Charmap m, char32_t cp) {
  if (m == Charmap::UTF8) return true;
  return cp == 0 || byteOf(m, reverseFor(m), cp) != 0;
}

std::string_view charmapNames() { return "CP866, CP437, CP850, CP1251, KOI8-R, LATIN-1, UTF-8"; }

namespace {

// encodeText without the soft carriage return's replacement.
std::size_t encodeKeep(const Encoding& e, std::string_view& in, std::size_t& budget, char* out, std::size_t cap) {
  if (e.map == Charmap::CP866) return encodeCp866(in, budget, out, cap);
  if (e.map == Charmap::UTF8) {
    // Valid text is copied as it is, in one piece that ends on a character
    // boundary; only text with invalid bytes goes character by character.
    std::size_t n = std::min({in.size(), budget, cap});
    while (n > 0 && n < in.size() && (static_cast<unsigned char>(in[n]) & 0xC0) == 0x80) --n;
    if (n > 0 && base::utf8::valid(in.substr(0, n))) {
      std::memcpy(out, in.data(), n);
      in.remove_prefix(n);
      budget -= n;
      if (!in.empty()) {  // the text ends when the next character passes the budget
        base::utf8::Rune r = base::utf8::decode(in, 0);
        const std::size_t need = r.cp == base::utf8::kInvalid ? kReplacementUtf8.size() : static_cast<std::size_t>(r.len);
        if (need > budget) budget = 0;
      }
      return n;
    }
  }
  const Reverse* rev = reverseFor(e.map);
  std::size_t i = 0, o = 0;
  char buf = 0;
  while (i < in.size() && budget > 0 && o < cap) {
    // ASCII is the same in every set.
    std::size_t k = 0;
    const std::size_t lim = std::min({in.size() - i, budget, cap - o});
    while (k < lim && static_cast<unsigned char>(in[i + k]) < 0x80) ++k;
    if (k > 0) {
      std::memcpy(out + o, in.data() + i, k);
      i += k;
      o += k;
      budget -= k;
      continue;
    }
    // Two-byte characters (U+0080..U+07FF: Latin, Greek, Cyrillic) that the
    // set holds, by direct look-up.
    if (rev != nullptr) {
      while (i + 1 < in.size() && budget > 0 && o < cap) {
        const unsigned char c = static_cast<unsigned char>(in[i]), n = static_cast<unsigned char>(in[i + 1]);
        if (c < 0xC2 || c > 0xDF || (n & 0xC0) != 0x80) break;
        const unsigned char b = (*rev)[((c & 0x1Fu) << 6) | (n & 0x3Fu)];
        out[o++] = static_cast<char>(b != 0 ? b : kSubstitute);
        --budget;
        i += 2;
      }
      if (i >= in.size() || budget == 0 || o >= cap || static_cast<unsigned char>(in[i]) < 0x80) continue;
    }
    base::utf8::Rune r = base::utf8::decode(in, i);
    std::string_view bytes;
    if (e.map == Charmap::UTF8) {
      bytes = r.cp == base::utf8::kInvalid ? kReplacementUtf8 : in.substr(i, static_cast<std::size_t>(r.len));
    } else {
      const unsigned char b = r.cp == base::utf8::kInvalid ? 0 : byteOf(e.map, rev, r.cp);
      buf = b != 0 || r.cp == 0 ? static_cast<char>(b) : kSubstitute;
      bytes = std::string_view(&buf, 1);
    }
    if (bytes.size() > budget) {  // the text ends before this character
      budget = 0;
      break;
    }
    if (bytes.size() > cap - o) break;  // the next call has room
    std::memcpy(out + o, bytes.data(), bytes.size());
    o += bytes.size();
    budget -= bytes.size();
    i += static_cast<std::size_t>(r.len);
  }
  in.remove_prefix(i);
  return o;
}

// The look-alike written for byte 8D with SoftCr::LatinH; 0 where the set
// keeps the byte.
char softCrLookAlike(Charmap m) {
  switch (m) {
    case Charmap::CP866: return 'H';
    case Charmap::CP437: case Charmap::CP850: return 'i';
    default: return 0;
  }
}

}  // namespace

std::size_t encodeText(const Encoding& e, std::string_view& in, std::size_t& budget, char* out, std::size_t cap) {
  const std::size_t n = encodeKeep(e, in, budget, out, cap);
  // One byte for one byte: the counts and the budget stay as they are.
  if (e.softCr == SoftCr::LatinH) {
    if (const char h = softCrLookAlike(e.map); h != 0) {
      char* const end = out + n;
      for (char* p = out; (p = static_cast<char*>(std::memchr(p, 0x8D, static_cast<std::size_t>(end - p)))) != nullptr;)
        *p++ = h;
    }
  }
  return n;
}

std::string encodeAll(const Encoding& e, std::string_view in) {
  std::string scratch;
  in = transliterate(e, in, scratch);
  std::string out;
  std::size_t budget = static_cast<std::size_t>(-1);
  char buf[4096];
  while (!in.empty()) {
    std::size_t n = encodeText(e, in, budget, buf, sizeof buf);
    out.append(buf, n);
  }
  return out;
}

std::string decodeAll(Charmap m, std::string_view in, std::string_view substituteMark) {
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  int table = -1;
  switch (m) {
    case Charmap::CP437: table = 0; break;
    case Charmap::CP850: table = 1; break;
    case Charmap::CP1251: table = 2; break;
    case Charmap::KOI8R: table = 3; break;
    case Charmap::LATIN1: table = 4; break;
    default: break;
  }
  for (char ch : in) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == static_cast<unsigned char>(kSubstitute)) out += substituteMark;
    else if (b < 0x80 || m == Charmap::UTF8) out += ch;
    else if (m == Charmap::CP866) base::utf8::append(out, cp866Rune(b));
    else if (char32_t cp = kUpperHalves[table][b - 0x80]; cp != 0) base::utf8::append(out, cp);
    else out += kReplacementUtf8;
  }
  return out;
}

}  // namespace ftn
