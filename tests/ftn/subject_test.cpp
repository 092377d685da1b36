// Subjects fitted to the 71 bytes of the packed message's field, with "...".
#include <gtest/gtest.h>

#include <string>

#include "ftn/subject.h"

namespace ftn {
namespace {

// Each case names the encoding the field is written in, the subject and the expected fit; the
// field holds 71 positions, and a shortened subject ends in "..." that takes three of them.
TEST(FitSubject, CutAtAWordWithAnEllipsis) {
  const std::string words =  // 80 characters
      "Using crashmail with JAM and MSG bases on a point: a walk through the setup ok";
  // Each Cyrillic letter is one byte in CP866 but two in UTF-8, so the same text is cut much
  // earlier under UTF-8.
  const std::string cyr = "Путин заявил о новых мерах поддержки экономики в условиях санкций Запада и ЕС";
  // 90 characters without a blank leave no word to cut at, so the cut falls at 68 characters: 68 +
  // 3 = 71.
  const std::string oneWord(90, 'x');
  struct Case {
    std::string what;
    Encoding e;
    std::string in, want;
  } const cases[] = {
      {"fits: unchanged", {Charmap::CP866}, "Short title", "Short title"},
      {"71 characters exactly: unchanged", {Charmap::CP866}, std::string(71, 'a'), std::string(71, 'a')},
      {"cut at the last blank that leaves room for ...", {Charmap::CP866}, words,
       "Using crashmail with JAM and MSG bases on a point: a walk through..."},
      {"Cyrillic counts characters, not bytes", {Charmap::CP866}, cyr,
       "Путин заявил о новых мерах поддержки экономики в условиях санкций..."},
      {"one long word: 68 characters and ...", {Charmap::CP866}, oneWord, std::string(68, 'x') + "..."},
      {"a comma before the cut is dropped", {Charmap::CP866},
       std::string(60, 'a') + " bbbbbb, cccccccccccc", std::string(60, 'a') + " bbbbbb..."},
      {"transliteration that lengthens the text is measured as written (70 characters, 72 written)",
       {Charmap::CP866, true}, std::string(64, 'a') + " «b» c", std::string(64, 'a') + "..."},
      {"UTF-8 counts the bytes of the field", {Charmap::UTF8}, cyr,
       "Путин заявил о новых мерах поддержки..."},
  };
  // The case's description goes with a mismatch, so a failure names the rule that broke.
  for (const Case& c : cases) {
    const std::string got = fitSubject(c.e, c.in);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

}  // namespace
}  // namespace ftn
