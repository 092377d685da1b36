// The HTTP state of a feed: kept byte for byte, replaced whole, removed when
// empty, and a file that cannot be read is an error naming its line.
#include "app/state/http_state.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"

namespace {

// Loading a missing file gives an empty state, not an error. Saving writes one "name: value" line
// for each field that is set, in the order the expected text shows. Saving an empty state deletes
// the file.
TEST(HttpState, RoundTripsByteForByte) {
  qvtest::TempDir dir;
  // httpStatePath appends ".http" to the feed's file path, so "f.ts" becomes "f.ts.http".
  const std::string path = app::httpStatePath(dir / "f.ts");
  EXPECT_EQ(path, dir / "f.ts.http");
  auto none = app::loadHttpState(path);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_TRUE(none->empty());

  // The etag holds a quote, a tab and a ": " of its own. Getting it back equal shows values are
  // stored without escaping and a line splits at its first ": " only.
  const app::HttpState state{.etag = "W/\"a\xC3\xA9\tb: c\"", .lastModified = "Mon, 05 Jan 2026 00:01:00 GMT",
                             .retryUntil = 1700000000};
  ASSERT_TRUE(app::saveHttpState(path, state));
  EXPECT_EQ(qvtest::readAll(path), "etag: W/\"a\xC3\xA9\tb: c\"\nlast-modified: Mon, 05 Jan 2026 00:01:00 GMT\n"
                                   "retry-until: 1700000000\n");
  auto back = app::loadHttpState(path);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, state);

  // Unset fields are not written, so a state holding just an etag yields a single line.
  ASSERT_TRUE(app::saveHttpState(path, {.etag = "\"only\""}));
  EXPECT_EQ(qvtest::readAll(path), "etag: \"only\"\n");
  ASSERT_TRUE(app::saveHttpState(path, {}));
  EXPECT_FALSE(qvtest::exists(path));
  // Saving an empty state when the file is already gone still succeeds.
  EXPECT_TRUE(app::saveHttpState(path, {}));  // nothing to remove
  EXPECT_TRUE(qvtest::listDir(dir.path()).empty()) << "no temporary file left";
}

// Each bad file is refused with its path and the number of its first bad line, counted from 1. A
// negative retry-until is as unreadable as a word, and an empty validator or one with a control
// byte is refused.
TEST(HttpState, LinesThatCannotBeRead) {
  qvtest::TempDir dir;
  struct Case { const char* text; const char* error; };
  for (const Case& c : {Case{"etag: \"a\"\nnonsense\n", "line 2: no \"name: value\""},
                        Case{"retry-until: soon\n", "line 1: not a number of seconds"},
                        Case{"retry-until: -1\n", "line 1: not a number of seconds"},
                        Case{"etag: \n", "line 1: not a validator"},
                        Case{"last-modified: a\x01z\n", "line 1: not a validator"}}) {
    const std::string path = dir.write("s.http", c.text);
    auto r = app::loadHttpState(path);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message(), "read " + path + ": " + c.error) << c.text;
  }
  // Other names and blank lines are passed over.
  auto r = app::loadHttpState(dir.write("s.http", "\nfuture: x\netag: \"e\"\n"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->etag, "\"e\"");
  // One byte over kMaxHttpStateBytes is refused, whatever the content.
  auto big = app::loadHttpState(dir.write("s.http", std::string(app::kMaxHttpStateBytes + 1, 'x')));
  EXPECT_FALSE(big);
}

TEST(HttpState, StorableValidators) {
  // Quoted and weak forms, tabs and high bytes are accepted; an empty value, CR and DEL are not.
  // Exactly kMaxValidatorBytes passes and one byte more fails.
  EXPECT_TRUE(app::storableValidator("\"abc\""));
  EXPECT_TRUE(app::storableValidator("W/\"\xFF\t\""));
  EXPECT_FALSE(app::storableValidator(""));
  EXPECT_FALSE(app::storableValidator("a\rb"));
  EXPECT_FALSE(app::storableValidator("a\x7f"));
  EXPECT_TRUE(app::storableValidator(std::string(app::kMaxValidatorBytes, 'v')));
  EXPECT_FALSE(app::storableValidator(std::string(app::kMaxValidatorBytes + 1, 'v')));
}

}  // namespace
