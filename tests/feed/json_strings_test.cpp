// Long JSON strings cut out of a document and decoded without the JSON
// library: the library is the reference for what a string holds and for the
// strings it refuses.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "app/feed/json_strings.h"

namespace {

const std::string kPad(feeds::kLongString, 'x');

TEST(JsonStrings, CutStringsDecodeAsTheLibraryReadsThem) {
  const char* tails[] = {
      "",
      R"(\"\\\/\b\f\n\r\t)",
      R"(\u0041\u00e9\u20AC\uD83D\uDE00\ud83d\ude00)",
      R"(\u0000 after a NUL)",
      "UTF-8 \xD0\xBA\xD0\xB8\xD1\x80 \xF0\x9F\x98\x80",
      R"(ends in a backslash \\)",
  };
  for (const char* tail : tails) {
    // A long string, a short one with the same tail, a long key and a number.
    const std::string doc = "{\"a\": [\"" + kPad + tail + "\", \"" + tail + "\"], \"" + kPad + tail + "\": 1}";
    SCOPED_TRACE(doc);
    const auto reference = nlohmann::json::parse(doc);
    const std::string expected = reference["a"][0];
    auto skeleton = feeds::cutLongStrings(doc);
    ASSERT_TRUE(skeleton);
    ASSERT_EQ(skeleton->cut.size(), 2u);
    // The strings are numbered in document order, keys included.
    EXPECT_EQ(skeleton->cut[0].ordinal, 1u);
    EXPECT_EQ(skeleton->cut.back().ordinal, 3u);
    EXPECT_EQ(feeds::decodeJsonString(skeleton->cut[0].contents), expected);
    EXPECT_EQ(feeds::decodeJsonString(skeleton->cut.back().contents), expected);
    const auto cut = nlohmann::json::parse(skeleton->text);
    EXPECT_EQ(cut["a"][0], "");
    EXPECT_EQ(cut["a"][1], reference["a"][1]);
    EXPECT_EQ(cut[""], 1);
  }
}

TEST(JsonStrings, AStringTheLibraryRefusesStopsTheCut) {
  const char* tails[] = {
      "raw line\nfeed", "raw\ttab", R"(\x)", R"(\u12G4)", R"(\u123)", R"(\uDC00 low alone)",
      R"(\uD800 high alone)", R"(\uD800\u0041)", R"(\uD800\uD800)", R"(\uD800\)",
  };
  for (const char* tail : tails) {
    const std::string doc = "[\"" + kPad + tail + "\"]";
    SCOPED_TRACE(doc);
    EXPECT_FALSE(nlohmann::json::accept(doc));
    EXPECT_FALSE(feeds::cutLongStrings(doc));
  }
  EXPECT_FALSE(feeds::cutLongStrings("[\"" + kPad));         // no closing quote
  EXPECT_FALSE(feeds::cutLongStrings("[\"" + kPad + "\\"));  // ends inside an escape
  // A short string is looked at as closely as a long one.
  EXPECT_FALSE(feeds::cutLongStrings(R"(["\q", ")" + kPad + "\"]"));
}

}  // namespace
