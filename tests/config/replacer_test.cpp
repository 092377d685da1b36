#include <gtest/gtest.h>

#include "app/config/replacer.h"

namespace {

TEST(Replacer, OnePassFirstListedWins) {
  struct Case {
    std::vector<std::array<std::string, 2>> pairs;
    std::string in, want;
  } cases[] = {
      {{{"a", "1"}, {"ab", "2"}}, "abab", "1b1b"},     // earlier pair wins though a later one is longer
      {{{"ab", "2"}, {"a", "1"}}, "abac", "21c"},
      {{{"a", "b"}, {"b", "a"}}, "abba", "baab"},      // inserted text is never scanned again
      {{{"aa", "a"}}, "aaaa", "aa"},                    // no overlap
      {{{"", "X"}, {"x", "y"}}, "axb", "ayb"},          // an empty old text is ignored
      {{{"Ж", "Zh"}}, "ЖуЖ", "ZhуZh"},
      {{{"&", "&amp;"}}, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(app::Replacer(c.pairs).apply(c.in), c.want) << c.in;
}

}  // namespace
