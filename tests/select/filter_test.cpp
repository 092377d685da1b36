/*
 * Checks filter patterns and item filters. compileFilterPattern turns a source with an optional
 * lower-case "title:", "text:" or "category:" prefix into a regex pattern or an error that quotes
 * the source. matches tests one pattern against an item's title, text and categories. decide
 * applies an ItemFilter's exclude, include and route lists to one item, giving a verdict and
 * target echo that describe puts into words.
 */
#include "app/select/filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

// Used for patterns a test expects to compile; a failure is reported with the source that caused
// it.
FilterPattern pat(const char* s) {
  auto p = compileFilterPattern(s);
  EXPECT_TRUE(p.has_value()) << s;
  return *p;
}

TEST(FilterPattern, BadPatternsAreErrorsThatNameThem) {
  struct Case { const char* source; const char* want; };
  const Case cases[] = {
      {"", "empty pattern \"\" matches every item"},
      {"title:", "empty pattern \"title:\" matches every item"},
      {"category:", "empty pattern \"category:\" matches every item"},
      // RE2's own words follow (they differ between its releases)
      {"(unclosed", "pattern \"(unclosed\": "},
      {"text:a[", "pattern \"text:a[\": "},
  };
  for (const Case& c : cases) {
    auto p = compileFilterPattern(c.source);
    ASSERT_FALSE(p.has_value()) << c.source;
    EXPECT_TRUE(p.error().message().starts_with(c.want)) << p.error().message();
    // The empty-pattern messages are compared whole; the others only by their prefix.
    if (std::string_view(c.want).ends_with("item")) EXPECT_EQ(p.error().message(), c.want);
  }
}

TEST(FilterPattern, FieldsAndCase) {
  const std::vector<std::string> cats = {"Mobile", "Apple"};
  // The fields are title, text, then categories: "iOS" appears only in the title and "Linux" only
  // in the text.
  const FilterFields item{"Release 17.2 for iOS", "Fixes for the Linux build.", cats};
  struct Case { const char* pattern; bool want; };
  const Case cases[] = {
      {"iOS", true},               // title
      {"Linux", true},             // text
      {"Apple", true},             // a category
      {"title:iOS", true},
      {"title:Linux", false},      // only in the text
      {"text:Linux", true},
      {"text:iOS", false},
      {"category:^Apple$", true},  // anchored to one category
      {"category:Mobile Apple", false},
      {"ios", false},              // case counts unless (?i)
      {"(?i)ios", true},
      {"title:(?i)RELEASE", true},
      {"Title:iOS", false},         // prefixes are lower case; this is a plain pattern
  };
  // "category:^Apple$" matching while "category:Mobile Apple" fails shows each category is tried
  // alone, not joined into one string.
  for (const Case& c : cases) EXPECT_EQ(matches(pat(c.pattern), item), c.want) << c.pattern;
}

TEST(ItemFilter, IncludeExcludeAndRoutes) {
  const std::vector<std::string> linux = {"Linux"}, sponsored = {"Sponsored", "Linux"}, none;
  const FilterFields kernel{"Kernel 6.9 released", "", linux};
  const FilterFields ad{"Buy a laptop", "", sponsored};
  const FilterFields phone{"A new phone", "", none};

  ItemFilter f;
  f.include = {pat("category:Linux"), pat("(?i)phone")};
  f.exclude = {pat("category:Sponsored")};
  EXPECT_TRUE(decide(f, kernel).posted());
  // The ad also matches the include "category:Linux", so the exclude list wins over the include
  // list.
  EXPECT_EQ(decide(f, ad).verdict, FilterDecision::Verdict::kExcluded);
  EXPECT_EQ(describe(decide(f, ad)), "excluded by \"category:Sponsored\"");
  EXPECT_TRUE(decide(f, phone).posted());
  f.include.pop_back();
  EXPECT_EQ(describe(decide(f, phone)), "matches no include pattern");

  ItemFilter r;  // routes with the feed's echo as the fallback
  r.routes = {{pat("category:Linux"), "LINUX.NEWS"}, {pat("(?i)kernel"), "KERNEL"}};
  EXPECT_EQ(decide(r, kernel).echo, "LINUX.NEWS");  // the first route that matches
  EXPECT_EQ(describe(decide(r, kernel)), "routed by \"category:Linux\"");
  auto d = decide(r, phone);
  EXPECT_TRUE(d.posted());
  EXPECT_TRUE(d.echo.empty());  // the feed's echo
  // With no feed echo to fall back on, an unrouted item gets kNoRoute, while a routed one keeps
  // its route's echo.
  r.feedHasEcho = false;
  EXPECT_EQ(decide(r, phone).verdict, FilterDecision::Verdict::kNoRoute);
  EXPECT_EQ(decide(r, kernel).echo, "LINUX.NEWS");
}

}  // namespace
}  // namespace app
