#include "app/render/width.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/utf8.h"

namespace render {

int runeWidth(char32_t c, bool ambiguousWide) {
  if (c < 0x20) return 0;
  if (c < 0x7F) return 1;
  if (c <= 0x9F) return 0;
  if (c == 0xAD) return 0;
  if (c == base::utf8::kInvalid) return 1;
  // Frequent blocks whose width is plain, without asking ICU: Cyrillic
  // letters (ambiguous only where East Asian widths apply; its combining
  // marks 0483-0489 fall through), CJK ideographs and Hangul syllables.
  if (!ambiguousWide && ((c >= 0x400 && c <= 0x482) || (c >= 0x48A && c <= 0x52F))) return 1;
  if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3)) return 2;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SURROGATE:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
      return 0;
    default:
      break;
  }
  switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH:
      return 2;
    case U_EA_AMBIGUOUS:
      return ambiguousWide ? 2 : 1;
    default:
      return 1;
  }
}

namespace {

// True when c may share a grapheme cluster with another character of
// non-zero width, so that summing character widths could differ from the
// cluster rule (ZWJ sequences, Hangul jamo, regional indicators, prepended
// and spacing marks, wide extenders such as emoji modifiers, viramas).
bool joinsClusters(char32_t c, int width) {
  if (c < 0x300) return false;
  if (c == base::utf8::kInvalid) return false;
  switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_OTHER:
    case U_GCB_CONTROL:
    case U_GCB_CR:
    case U_GCB_LF:
      return false;
    case U_GCB_EXTEND:
      // A virama (combining class 9) may join two consonants into one
      // conjunct cluster ("क्ष").
      return width != 0 || u_getCombiningClass(static_cast<UChar32>(c)) == 9;
    default:
      return true;
  }
}

struct Segmenter {
  std::unique_ptr<icu::BreakIterator> it;
  UText* text = nullptr;
  Segmenter() {
    UErrorCode st = U_ZERO_ERROR;
    it.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), st));
    if (U_FAILURE(st)) it.reset();
  }
  ~Segmenter() {
    if (text) utext_close(text);
  }
};

Segmenter& segmenter() {
  static thread_local Segmenter s;
  return s;
}

// Width by clusters, ICU segmentation. Invalid bytes, which ICU reads as
// U+FFFD, count 1 like that character.
std::size_t segmentedWidth(std::string_view s, bool ambiguousWide) {
  Segmenter& seg = segmenter();
  UErrorCode st = U_ZERO_ERROR;
  if (seg.it) seg.text = utext_openUTF8(seg.text, s.data(), static_cast<int64_t>(s.size()), &st);
  if (!seg.it || U_FAILURE(st)) {
    // No segmenter: count character by character.
    std::size_t w = 0;
    for (std::size_t i = 0; i < s.size();) {
      auto r = base::utf8::decode(s, i);
      w += runeWidth(r.cp, ambiguousWide);
      i += r.len;
    }
    return w;
  }
  seg.it->setText(seg.text, st);
  std::size_t w = 0;
  int32_t start = seg.it->first();
  for (int32_t end = seg.it->next(); end != icu::BreakIterator::DONE; start = end, end = seg.it->next()) {
    for (std::size_t i = static_cast<std::size_t>(start); i < static_cast<std::size_t>(end);) {
      auto r = base::utf8::decode(s, i);
      int cw = runeWidth(r.cp, ambiguousWide);
      i += r.len;
      if (cw != 0) {
        w += cw;
        break;
      }
    }
  }
  return w;
}

}  // namespace

std::size_t displayWidth(std::string_view s, bool ambiguousWide) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      w += (b >= 0x20 && b != 0x7F) ? 1 : 0;
      ++i;
      continue;
    }
    auto r = base::utf8::decode(s, i);
    int cw = runeWidth(r.cp, ambiguousWide);
    if (joinsClusters(r.cp, cw)) return segmentedWidth(s, ambiguousWide);
    w += cw;
    i += r.len;
  }
  return w;
}

std::size_t detail::displayWidthSegmented(std::string_view s, bool ambiguousWide) {
  return segmentedWidth(s, ambiguousWide);
}

std::size_t visibleWidth(std::string_view s, bool ambiguousWide) {
  if (s.find('\x1b') == std::string_view::npos) return displayWidth(s, ambiguousWide);
  std::string plain;
  plain.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
      if (j < s.size() && (s[j] == 'm' || s[j] == 'K')) {
        i = j + 1;
        continue;
      }
    }
    plain.push_back(s[i]);
    ++i;
  }
  return displayWidth(plain, ambiguousWide);
}

bool eastAsianFromEnvironment(const char* setting, const char* lcAll, const char* lcCtype,
                              const char* lang) {
  if (setting && *setting) return std::string_view(setting) == "1";
  const char* loc = nullptr;
  for (const char* v : {lcAll, lcCtype, lang})
    if (v && *v) {
      loc = v;
      break;
    }
  if (!loc) return false;
  std::string_view l(loc);
  // language[_territory][.codeset][@modifier]
  std::size_t end = l.find_first_of("_.@");
  std::string_view language = l.substr(0, end);
  return language == "ja" || language == "zh" || language == "ko";
}

bool eastAsianAmbiguousWide() {
  static const bool on = eastAsianFromEnvironment(std::getenv(kEastAsianEnv), std::getenv("LC_ALL"),
                                                  std::getenv("LC_CTYPE"), std::getenv("LANG"));
  return on;
}

}  // namespace render
