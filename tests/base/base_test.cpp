#include <gtest/gtest.h>

#include "base/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/result.h"
#include "base/time.h"
#include "base/url_redact.h"
#include "base/utf8.h"
#include "tests/support/files.h"

namespace {

TEST(Quote, Escapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x7f", 3), R"("\x00\x01\x7f")"},
      {"\xc2\x80", R"("\u0080")"},            // C1 control
      {"\xc2\xad", R"("\u00ad")"},            // soft hyphen: a format character
      {"\xe2\x80\x8b", R"("\u200b")"},        // zero-width space
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // language tag
      {"Привет, 世界 ☺ €", R"("Привет, 世界 ☺ €")"},
      {"\xff\xfe", R"("\xff\xfe")"},          // invalid UTF-8, byte by byte
      {"\xe2\x82", R"("\xe2\x82")"},          // truncated sequence
      {"\xc0\xaf", R"("\xc0\xaf")"},          // overlong
      {"\xc2\xa0", R"("\u00a0")"},            // no-break space is not printable
  };
  for (const auto& c : cases) EXPECT_EQ(base::quote(c.in), c.want) << c.want;
}

TEST(Quote, ListOfPairs) {
  EXPECT_EQ(base::quote(std::vector<std::array<std::string, 2>>{{"a", "b"}, {"c\"", "d"}}),
            R"([["a" "b"] ["c\"" "d"]])");
  EXPECT_EQ(base::quote(std::vector<std::array<std::string, 2>>{}), "[]");
}

TEST(Error, WrapKeepsCause) {
  base::Error inner("disk full", 28);
  base::Error outer = base::Error::wrap("writing x: disk full", inner);
  EXPECT_EQ(outer.message(), "writing x: disk full");
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_EQ(outer.cause()->message(), "disk full");
  EXPECT_TRUE(outer.has("disk full"));
  EXPECT_FALSE(outer.has("other"));
  EXPECT_EQ(outer.sysErrno(), 28);
  base::Result<int> r = outer;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "writing x: disk full");
  base::Result<int> v = 5;
  EXPECT_EQ(*v, 5);
}

TEST(Time, FullForm) {
  EXPECT_EQ(base::formatFull(base::fromCivil(2024, 3, 1, 7, 5, 9, 0, 0, "UTC")), "2024-03-01 07:05:09 +0000 UTC");
  EXPECT_EQ(base::formatFull(base::fromCivil(2024, 3, 1, 10, 5, 9, 500000000, 3 * 3600, "")),
            "2024-03-01 10:05:09.5 +0300 +0300");
  EXPECT_EQ(base::formatFull(base::fromCivil(1999, 12, 31, 23, 59, 59, 123456789, -1800, "XYZ")),
            "1999-12-31 23:59:59.123456789 -0030 XYZ");
  EXPECT_EQ(base::formatFull(base::fromCivil(2024, 2, 29, 0, 0, 0, 1000, -5 * 3600, "EST")),
            "2024-02-29 00:00:00.000001 -0500 EST");
}

TEST(Time, Rfc1123ZAndCivil) {
  base::Time t = base::fromCivil(2023, 3, 7, 14, 5, 9, 0, 3 * 3600, "MSK");
  EXPECT_EQ(base::formatRfc1123Z(t), "Tue, 07 Mar 2023 14:05:09 +0300");
  EXPECT_EQ(t.sec, 1678187109);
  base::Time before = base::fromCivil(1969, 12, 31, 23, 59, 59, 0, 0, "");
  EXPECT_EQ(before.sec, -1);
  EXPECT_EQ(base::formatRfc1123Z(before), "Wed, 31 Dec 1969 23:59:59 +0000");
  // Same instant in two zones compares equal.
  base::Time u = base::fromCivil(2023, 3, 7, 11, 5, 9, 0, 0, "UTC");
  EXPECT_TRUE(t.sameInstant(u));
  EXPECT_FALSE(t < u || u < t);
}

TEST(SyncDir, ExistingAndMissing) {
  qvtest::TempDir d;
  EXPECT_TRUE(base::syncDir(d.path()));
  EXPECT_TRUE(base::syncDir("."));
  auto st = base::syncDir(d / "missing");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "open " + (d / "missing") + ": No such file or directory");
}

TEST(Path, Clean) {
  struct Case {
    const char* in;
    const char* clean;
    const char* dir;
  } cases[] = {
      {"", ".", "."},
      {"ts", "ts", "."},
      {"a/b", "a/b", "a"},
      {"/x", "/x", "/"},
      {"a//b/./c/..", "a/b", "a/b/c"},
      {"../a", "../a", ".."},
      {"/../a", "/a", "/.."},
      {"a/b/", "a/b", "a/b"},
      {"./d.txt", "d.txt", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::cleanPath(c.in), c.clean) << c.in;
    EXPECT_EQ(base::dirPath(c.in), base::cleanPath(c.dir)) << c.in;
  }
}

TEST(RedactUrl, HidesThePasswordOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://user:pw@host/feed", "http://user:xxxxx@host/feed"},
      {"https://user:p%40ss:w@host:8080/x?a=b@c", "https://user:xxxxx@host:8080/x?a=b@c"},
      {"http://a@b:pw@host", "http://a@b:xxxxx@host"},  // the last '@' ends the user information
      {"http://user:@host/", "http://user:xxxxx@host/"},
      {"http://user@host/x:y@z", "http://user@host/x:y@z"},  // '@' in the path is not user information
      {"http://host:80/feed", "http://host:80/feed"},
      {"user:pw@host/x", "user:xxxxx@host/x"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(base::redactUrl(in), want) << in;
}

TEST(RedactUrl, InText) {
  const std::string url = "http://u:secret@h/f";
  EXPECT_EQ(base::redactUrlIn("Get \"" + url + "\": refused; " + url, url),
            "Get \"http://u:xxxxx@h/f\": refused; http://u:xxxxx@h/f");
  EXPECT_EQ(base::redactUrlIn("no url here", url), "no url here");
  EXPECT_EQ(base::redactUrlIn("http://h/f x", "http://h/f"), "http://h/f x");
}

TEST(Utf8, TrimWhiteSpaceKeepsInvalidBytesAndInnerSpace) {
  EXPECT_EQ(base::utf8::trimWhiteSpace(" a b "), "a b");
  EXPECT_EQ(base::utf8::trimWhiteSpace("\xC2"), "\xC2");
  EXPECT_EQ(base::utf8::trimWhiteSpace("\xE3\x80"), "\xE3\x80");
  EXPECT_EQ(base::utf8::trimWhiteSpace("x\xC2\xA0"), "x");
  EXPECT_EQ(base::utf8::trimWhiteSpace("\xC2\xA0\xE3\x80\x80 wide \xE2\x80\x83"), "wide");
  EXPECT_EQ(base::utf8::trimLeftWhiteSpace("\t\xC2\x85x "), "x ");
}

TEST(Utf8, CountsInvalidBytesAsOne) {
  std::string s = "a\xffЖ\xe2\x82";
  EXPECT_EQ(base::utf8::count(s), 5u);
  EXPECT_EQ(base::utf8::prefixBytes(s, 3), 4u);
  EXPECT_FALSE(base::utf8::valid(s));
  EXPECT_TRUE(base::utf8::valid(base::utf8::sanitize(s)));
}

}  // namespace
