// Transliteration before the conversion into a message's character set: real
// text of German, Brazilian and Russian feeds, and what has no stand-in.
#include <gtest/gtest.h>

#include <string>

#include "ftn/charset.h"
#include "ftn/transliterate.h"

namespace ftn {
namespace {

// The text as a reader of the CP866 message sees it, 1A hex shown as '#'.
std::string cp866(std::string_view text, std::string_view lang = {}) {
  return decodeAll(Charmap::CP866, encodeAll({Charmap::CP866, true, SoftCr::Keep, lang}, text), "#");
}

TEST(Transliterate, StandInsBeforeTheSubstitute) {
  struct Case {
    std::string_view what, in, lang, want;
  } const cases[] = {
      {"a German news item: umlauts as ae, oe, ue, upper-case words in capitals, low quotes",
       "Die EU fördert „grüne“ Wärme: ÄRGER über Öl, Übersee, Straße", "de-DE",
       "Die EU foerdert \"gruene\" Waerme: AERGER ueber Oel, Uebersee, Strasse"},
      {"the same without a language hint: accents dropped", "fördert „grüne“ Straße", "",
       "fordert ,,grune\" Strasse"},
      {"another language tag is not German", "fördert", "dk", "fordert"},
      {"currency and common symbols", "£100, ¥5, €3 ★★★☆ ✓ done ✗ • → ™", "",
       "GBP100, JPY5, EUR3 **** v done x * -> (TM)"},
      {"invisible format characters dropped", "a\u200Bb\u200Ec\u2060d\uFEFFe\u00ADf\u200Dg", "", "abcdefg"},
      {"a letter with a combining accent: one letter, then plain", "cafe\u0301 nai\u0308ve", "", "cafe naive"},
      {"a Cyrillic letter written decomposed is the code page's own", "и\u0306од ё", "", "йод ё"},
      {"a stress mark the set lacks is dropped, the letter kept", "мо\u0301ре", "", "море"},
      {"compatibility forms", "ﬁnal ｆｕｌｌ m² H₂O", "", "final full m2 H2O"},
      {"typographic punctuation", "«Цитата» — 1½…", "", "<<Цитата>> - 1 1/2..."},
      {"the set's own characters stay, the others get plain forms", "№ 5 ░ ±", "", "№ 5 ░ +/-"},
      {"emoji and CJK have no stand-in", "ok 😀 中文", "", "ok # ##"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp866(c.in, c.lang), c.want) << c.what;
}

// A set that holds a character keeps it; the soft hyphen is dropped even
// where the set has a byte for it; UTF-8 and text without transliteration
// are left alone.
TEST(Transliterate, OnlyWhatTheSetLacks) {
  std::string scratch;
  EXPECT_EQ(transliterated({Charmap::LATIN1, true, SoftCr::Keep, "de"}, "Grüße\u00AD aus Köln £5"),
            "Grüße aus Köln £5");
  EXPECT_EQ(transliterated({Charmap::CP850, true, SoftCr::Keep, "de"}, "„Köln“"), "\"Köln\"");
  const std::string_view kept = "„Köln“ 😀\u200B";
  EXPECT_EQ(transliterate({Charmap::UTF8, true}, kept, scratch).data(), kept.data());
  EXPECT_EQ(transliterate({Charmap::CP866, false}, kept, scratch).data(), kept.data());
  const std::string_view plain = "Привет, мир";  // nothing to do: no copy
  EXPECT_EQ(transliterate({Charmap::CP866, true}, plain, scratch).data(), plain.data());
  // Invalid UTF-8 stays invalid, and so becomes the substitute as before.
  EXPECT_EQ(encodeAll({Charmap::CP866, true}, "a\xFF“b”"), "a\x1A\"b\"");
}

TEST(Transliterate, GermanLanguageTags) {
  for (std::string_view tag : {"de", "DE", "de-DE", "de_AT", "de-ch"}) EXPECT_TRUE(isGerman(tag)) << tag;
  for (std::string_view tag : {"", "d", "den", "dk", "en-de", "nl"}) EXPECT_FALSE(isGerman(tag)) << tag;
}

}  // namespace
}  // namespace ftn
