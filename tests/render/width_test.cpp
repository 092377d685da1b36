#include "app/render/width.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/utf8.h"

namespace render {
namespace {

TEST(Width, Characters) {
  struct Case { char32_t c; int narrow; int wide; };
  const Case cases[] = {
      {U'a', 1, 1},      {U'\t', 0, 0},     {0x1B, 0, 0},      {0x7F, 0, 0},
      {0x85, 0, 0},      {0x9F, 0, 0},      {0xAD, 0, 0},      {0x0301, 0, 0},  // combining acute
      {0x20DD, 0, 0},    {0x200B, 0, 0},    {0x200D, 0, 0},    {0xFEFF, 0, 0},  // enclosing, Cf
      {0x2028, 0, 0},    {0x4E2D, 2, 2},    {0xFF21, 2, 2},    {0x1F600, 2, 2}, // 中 Ａ 😀
      {0xAC00, 2, 2},    {0x0416, 1, 2},    {0x03B1, 1, 2},    {0x2026, 1, 2},  // 가 Ж α …
      {0xE000, 1, 2},    {0xFF61, 1, 1},    {0x00A0, 1, 1},                     // private use, ｡
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runeWidth(c.c, false), c.narrow) << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(runeWidth(c.c, true), c.wide) << std::hex << static_cast<uint32_t>(c.c);
  }
}

TEST(Width, Strings) {
  struct Case { const char* s; std::size_t narrow; std::size_t wide; };
  const Case cases[] = {
      {"", 0, 0},
      {"hello", 5, 5},
      {"e\u0301te\u0301", 3, 3},                                  // combining marks
      {"\u4E2D\u6587", 4, 4},                                     // 中文
      {"\u041F\u0440\u0438\u0432\u0435\u0442", 6, 12},            // Привет
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 2, 2},       // family: one cluster
      {"\U0001F44D\U0001F3FD", 2, 2},                             // thumbs up, skin tone
      {"\U0001F1EF\U0001F1F5", 1, 1},                             // flag: two indicators
      {"\u1100\u1161\u11A8", 2, 2},                               // conjoining jamo
      {"\uD55C\uAD6D\uC5B4", 6, 6},                               // 한국어
      {"a\u200Bb", 2, 2},
      {"\x1b[31mred\x1b[0m", 10, 10},                             // sequences count here
      {"\xFF\xFE", 2, 2},                                         // invalid bytes: 1 each
  };
  for (const auto& c : cases) {
    EXPECT_EQ(displayWidth(c.s, false), c.narrow) << c.s;
    EXPECT_EQ(displayWidth(c.s, true), c.wide) << c.s;
  }
  EXPECT_EQ(visibleWidth("\x1b[31mred\x1b[0m", false), 3u);
  EXPECT_EQ(visibleWidth("\x1b[1;32mok\x1b[K!", false), 3u);
  EXPECT_EQ(visibleWidth("\x1b[x", false), 2u);  // not a colour sequence
}

// The per-character shortcut gives the same widths as full segmentation.
TEST(Width, ShortcutEqualsSegmentation) {
  const char32_t pool[] = {U'a', U' ', U'.', 0x0301, 0x0416, 0x4E2D, 0x200D, 0x1F468, 0x1F3FD,
                           0x1F1EF, 0x1100, 0x1161, 0x11A8, 0xAC00, 0x0E33, 0x0903, 0xFF9E,
                           0x0600, 0x00AD, 0x1F600, 0xFE0F, 0x2764, 0x0D4E, 0x3099,
                           0x0915, 0x094D, 0x0937, 0x0D15, 0x0D4D};  // क ् ष, Malayalam ക ്
  std::mt19937 rng(7);
  for (int iter = 0; iter < 3000; ++iter) {
    std::string s;
    int n = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < n; ++k) base::utf8::append(s, pool[rng() % std::size(pool)]);
    for (bool wide : {false, true})
      ASSERT_EQ(displayWidth(s, wide), detail::displayWidthSegmented(s, wide)) << s;
  }
}

// A text has one width whatever its neighbours: a conjunct counted alone
// and beside an emoji (which made the whole text go through segmentation).
TEST(Width, ConjunctSameAloneAndInCompany) {
  const std::string conjunct = "\u0915\u094D\u0937";  // क्ष
  const std::string emoji = "\U0001F44D\U0001F3FD";    // 👍🏽
  EXPECT_EQ(displayWidth(conjunct + " " + emoji, false),
            displayWidth(conjunct, false) + 1 + displayWidth(emoji, false));
  EXPECT_EQ(displayWidth(conjunct, false), detail::displayWidthSegmented(conjunct, false));
}

TEST(Width, EastAsianSetting) {
  struct Case {
    const char* setting; const char* lcAll; const char* lcCtype; const char* lang; bool on;
  };
  const Case cases[] = {
      {"1", nullptr, nullptr, nullptr, true},
      {"0", "ja_JP.UTF-8", nullptr, nullptr, false},      // the variable wins
      {"yes", nullptr, nullptr, "ja_JP.UTF-8", false},    // only "1" turns it on
      {"", nullptr, nullptr, "ja_JP.UTF-8", true},        // empty: the locale decides
      {nullptr, nullptr, nullptr, "zh_CN.GB18030", true},
      {nullptr, nullptr, "ko_KR.UTF-8", "en_US.UTF-8", true},
      {nullptr, "en_US.UTF-8", "ko_KR.UTF-8", nullptr, false},  // LC_ALL first
      {nullptr, "", "", "ja", true},
      {nullptr, nullptr, nullptr, "C", false},
      {nullptr, nullptr, nullptr, "jam_JM", false},
      {nullptr, nullptr, nullptr, nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(eastAsianFromEnvironment(c.setting, c.lcAll, c.lcCtype, c.lang), c.on)
        << (c.setting ? c.setting : "-") << " " << (c.lang ? c.lang : "-");
}

}  // namespace
}  // namespace render
