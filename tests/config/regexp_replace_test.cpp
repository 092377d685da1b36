#include <gtest/gtest.h>

#include "app/config/regexp_replace.h"

namespace {

TEST(RegexpReplace, MatchesAndTemplates) {
  struct Case {
    const char* re;
    std::string in;
    const char* tmpl;
    std::string want;
  } cases[] = {
      {"(a+)(b)?", "xaabyaz", "[$1]", "x[aa]y[a]z"},
      {"(a+)", "aa", "$$1", "$1"},
      {"(a+)", "aa", "${1}x", "aax"},
      {"(a+)", "aa", "$1x", ""},                        // the group named "1x" does not exist
      {"(?P<w>a+)", "baab", "<$w>", "b<aa>b"},
      {"(?P<w>a+)", "baab", "<${w}>", "b<aa>b"},
      {"(a)(b)?", "a", "[$2]", "[]"},                   // a group that did not take part
      {"a", "a", "$", "$"},                             // a lone dollar is copied
      {"a", "a", "${1", "${1"},                         // an unclosed brace is no reference
      {"a", "a", "$ $.", "$ $."},
      {"(a)", "a", "$01", ""},                          // a leading zero makes a name, not a number
      {"(a)", "a", "$0$0", "aa"},
      {"x*", "abc", "-", "-a-b-c-"},                    // empty matches between characters
      {"a*", "baaac", "-", "-b-c-"},                    // no empty match right after a match
      {"a*", "", "X", "X"},                             // an empty text still gets the replacement
      {"^", "abc", ">", ">abc"},
      {"$", "ab\n", "<", "ab\n<"},                      // $ is the very end only
      {"(?i)ПРИВЕТ", "привет мир", "hi", "hi мир"},
      {"x*", "ЖЖ", "-", "-Ж-Ж-"},                       // empty-match steps are whole characters
      {"\\bfoo\\b", "foo food foo", "bar", "bar food bar"},
      {"(?s)<script>.*?</script>", "a<script>x\ny</script>b", "", "ab"},
  };
  for (const auto& c : cases) {
    RE2 re(c.re);
    ASSERT_TRUE(re.ok()) << c.re;
    EXPECT_EQ(app::replaceAll(re, c.in, c.tmpl), c.want) << c.re << " on " << c.in << " with " << c.tmpl;
  }
}

}  // namespace
