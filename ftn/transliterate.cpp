#include "ftn/transliterate.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <unordered_map>

#include "base/utf8.h"

namespace ftn {

namespace {

constexpr char32_t kSoftHyphen = 0xAD;

// Stand-ins for common symbols that the Latin-ASCII rules leave alone, as
// ICU transliteration rules.
constexpr std::string_view kSymbolRules =
    "\\u20AC > EUR; \\u00A3 > GBP; \\u00A5 > JPY; \\u20BD > RUB; \\u20B4 > UAH; \\u20B9 > INR; \\u20A9 > KRW;"
    "\\u20BA > TRY; \\u20AA > ILS; \\u20B8 > KZT; \\u0E3F > THB; \\u20BF > BTC; \\u00A2 > c;"
    "\\u2122 > '(TM)';"
    "[\\u2022\\u2023\\u2043\\u25E6\\u2219\\u2605\\u2606\\u2736\\u2737\\u272A\\u2B50] > '*';"
    "[\\u2713\\u2714\\u2705\\u2611] > v; [\\u2717\\u2718\\u2715\\u2716\\u274C\\u2612] > x;"
    "\\u2212 > '-'; [\\u202F\\u205F\\u3000] > ' ';";

// German: the low quotation marks open a quotation, as '"' and "'" do.
constexpr std::string_view kGermanRules = "\\u201E > '\"'; \\u201A > \\';";

// The transliterator for the set `m`: it changes only characters that the
// set lacks, and the invisible ones (ASCII letters are in its filter too,
// unchanged, so that the German rules see the case of a word).
std::unique_ptr<icu::Transliterator> build(Charmap m, bool german) {
  std::string rules = "[:Default_Ignorable_Code_Point:] > ;";
  rules += kSymbolRules;
  if (german) {
    rules += kGermanRules;
    rules += ":: de-ASCII;";
  }
  // A combining mark that is still there (a stress mark on a Cyrillic
  // letter, which has no precomposed form) is dropped; the letter stays.
  rules += ":: Latin-ASCII; :: NFKC; :: Latin-ASCII; [:Mn:] > ;";
  UErrorCode err = U_ZERO_ERROR;
  UParseError pe;
  std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createFromRules(
      "quorvane-plain", icu::UnicodeString::fromUTF8(rules), UTRANS_FORWARD, pe, err));
  if (U_FAILURE(err) || !t) return nullptr;
  auto* filter = new icu::UnicodeSet(0, 0x10FFFF);
  for (char32_t cp = 0; cp <= 0x25A0; ++cp)  // no set holds a character beyond U+25A0
    if (cp >= 0x80 && inCharmap(m, cp)) filter->remove(static_cast<UChar32>(cp));
  err = U_ZERO_ERROR;
  icu::UnicodeSet ignorable;
  ignorable.applyIntPropertyValue(UCHAR_DEFAULT_IGNORABLE_CODE_POINT, 1, err);
  if (U_SUCCESS(err)) filter->addAll(ignorable);
  filter->freeze();
  t->adoptFilter(filter);
  return t;
}

// The transliterator of a set and language, and the plain forms it gave
// single characters.
struct Slot {
  std::unique_ptr<icu::Transliterator> t;
  bool tried = false;
  std::unordered_map<char32_t, std::string> forms;
};

Slot& slotFor(Charmap m, bool german) {
  constexpr std::size_t kSets = static_cast<std::size_t>(Charmap::UTF8) + 1;
  thread_local std::array<std::array<Slot, 2>, kSets> slots;
  Slot& s = slots[static_cast<std::size_t>(m)][german ? 1 : 0];
  if (!s.tried) {
    s.tried = true;
    s.t = build(m, german);
  }
  return s;
}

// The plain form of one character, looked up once per thread: in ordinary
// text the same few characters (quotes, dashes, accented letters) come
// again and again, and a transliterator run per text costs far more.
const std::string& plainForm(Slot& s, char32_t cp) {
  auto [it, fresh] = s.forms.try_emplace(cp);
  if (fresh) {
    icu::UnicodeString u(static_cast<UChar32>(cp));
    s.t->transliterate(u);
    u.toUTF8String(it->second);
  }
  return it->second;
}

bool isCapitalUmlaut(char32_t cp) { return cp == 0xC4 || cp == 0xD6 || cp == 0xDC; }

bool isCombining(char32_t cp) {
  return u_getCombiningClass(static_cast<UChar32>(cp)) != 0 || u_charType(static_cast<UChar32>(cp)) == U_NON_SPACING_MARK;
}

// Is `cp` a character to replace: one that `m` lacks, or an invisible one
// that it holds (the soft hyphen)?
bool replaced(Charmap m, char32_t cp) { return cp == kSoftHyphen || !inCharmap(m, cp); }

enum class Work { kNone, kPerCharacter, kWhole };

// What `in` needs: nothing; each character to replace on its own; or the
// whole text at once, where the replacement depends on the characters
// around (a combining mark, which normalisation joins to the letter before
// it; with German, a capital umlaut, Ae or AE as the word goes on).
Work workFor(Charmap m, bool german, std::string_view in) {
  Work w = Work::kNone;
  for (std::size_t i = 0; i < in.size();) {
    if (static_cast<unsigned char>(in[i]) < 0x80) {
      ++i;
      continue;
    }
    const base::utf8::Rune r = base::utf8::decode(in, i);
    i += static_cast<std::size_t>(r.len);
    if (r.cp == base::utf8::kInvalid || !replaced(m, r.cp)) continue;
    if (isCombining(r.cp) || (german && isCapitalUmlaut(r.cp))) return Work::kWhole;
    w = Work::kPerCharacter;
  }
  return w;
}

}  // namespace

bool isGerman(std::string_view lang) {
  if (lang.size() < 2) return false;
  if ((lang[0] | 0x20) != 'd' || (lang[1] | 0x20) != 'e') return false;
  return lang.size() == 2 || lang[2] == '-' || lang[2] == '_';
}

std::string_view transliterate(const Encoding& e, std::string_view in, std::string& scratch) {
  if (!e.transliterate || e.map == Charmap::UTF8) return in;
  const bool german = isGerman(e.language);
  const Work work = workFor(e.map, german, in);
  if (work == Work::kNone) return in;
  Slot& slot = slotFor(e.map, german);
  const icu::Transliterator* t = slot.t.get();
  if (t == nullptr) return in;
  scratch.clear();
  if (work == Work::kPerCharacter) {
    scratch.reserve(in.size() + in.size() / 8);
    std::size_t start = 0;  // of the characters kept as they are
    for (std::size_t i = 0; i < in.size();) {
      if (static_cast<unsigned char>(in[i]) < 0x80) {
        ++i;
        continue;
      }
      const base::utf8::Rune r = base::utf8::decode(in, i);
      if (r.cp != base::utf8::kInvalid && replaced(e.map, r.cp)) {
        scratch.append(in.substr(start, i - start));
        scratch += plainForm(slot, r.cp);
        start = i + static_cast<std::size_t>(r.len);
      }
      i += static_cast<std::size_t>(r.len);
    }
    scratch.append(in.substr(start));
    return scratch;
  }
  // Invalid UTF-8 stays invalid, so that it is substituted as without
  // transliteration: the text is taken in pieces between invalid bytes.
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
  if (U_FAILURE(err)) return in;
  scratch.reserve(in.size() + in.size() / 8);
  auto convert = [&](std::string_view piece) {
    if (piece.empty()) return;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), static_cast<int32_t>(piece.size())));
    UErrorCode st = U_ZERO_ERROR;
    icu::UnicodeString n = nfc->normalize(u, st);
    if (U_FAILURE(st)) n = u;
    t->transliterate(n);
    n.toUTF8String(scratch);
  };
  std::size_t start = 0;
  for (std::size_t i = 0; i < in.size();) {
    if (static_cast<unsigned char>(in[i]) < 0x80) {
      ++i;
      continue;
    }
    const base::utf8::Rune r = base::utf8::decode(in, i);
    if (r.cp == base::utf8::kInvalid) {
      convert(in.substr(start, i - start));
      scratch.push_back(in[i]);
      start = i + 1;
    }
    i += static_cast<std::size_t>(r.len);
  }
  convert(in.substr(start));
  return scratch;
}

std::string transliterated(const Encoding& e, std::string_view in) {
  std::string scratch;
  std::string_view out = transliterate(e, in, scratch);
  if (out.data() == scratch.data()) return scratch;
  return std::string(out);
}

}  // namespace ftn
