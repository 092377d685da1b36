// The UTF-8 check against its reference, the decoder, on the inputs where a
// block-wise check can go wrong: sequences across block boundaries and at
// the very end; and the large-buffer reservation.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/memory.h"
#include "base/utf8.h"

namespace {

bool reference(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    base::utf8::Rune r = base::utf8::decode(s, i);
    if (r.cp == base::utf8::kInvalid) return false;
    i += static_cast<std::size_t>(r.len);
  }
  return true;
}

TEST(Utf8Valid, EveryShortSequenceAtEveryBlockPosition) {
  // The bytes where the rules change: ASCII, continuation ranges, the lead
  // bytes with special second-byte ranges, bytes that are never valid.
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF};
  // Third and fourth bytes: continuations of each range and a few others.
  const unsigned char tails[] = {0x41, 0x80, 0x8F, 0x90, 0xA0, 0xBF, 0xC2, 0xE0, 0xF0};
  long mismatches = 0;
  std::string frame(80, 'a');
  for (unsigned char a : edges)
    for (unsigned char b : edges)
      for (unsigned char c : tails)
        for (unsigned char d : tails)
          for (int at : {0, 13, 14, 15, 16, 62, 63, 77, 79}) {
            std::string s = frame;
            const unsigned char seq[] = {a, b, c, d};
            for (int k = 0; k < 4 && at + k < static_cast<int>(s.size()); ++k) s[at + k] = static_cast<char>(seq[k]);
            for (std::size_t len : {s.size(), std::size_t(at + 1), std::size_t(at + 3)}) {
              std::string_view v(s.data(), std::min(len, s.size()));
              if (base::utf8::valid(v) != reference(v) && ++mismatches < 5)
                ADD_FAILURE() << std::hex << int(a) << " " << int(b) << " " << int(c) << " " << int(d) << std::dec
                              << " at " << at << " length " << v.size();
            }
          }
  EXPECT_EQ(mismatches, 0);
}

TEST(Utf8Valid, LongMixedTexts) {
  const char* pieces[] = {"a", " ", "\xd0\xbd", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf",
                          "\xed\x9f\xbf", "\xee\x80\x80", "\xc2\x80"};
  std::mt19937 rng(7);
  for (int iter = 0; iter < 20000; ++iter) {
    std::string s;
    for (int k = rng() % 200; k > 0; --k) s += pieces[rng() % std::size(pieces)];
    if (iter % 2 && !s.empty()) s[rng() % s.size()] = static_cast<char>(rng() % 256);
    ASSERT_EQ(base::utf8::valid(s), reference(s)) << "iteration " << iter;
  }
  std::string big(1 << 20, 'x');
  EXPECT_TRUE(base::utf8::valid(big));
  big += "\xe2\x82";  // cut short at the very end
  EXPECT_FALSE(base::utf8::valid(big));
}

TEST(ReserveLarge, KeepsTheContents) {
  std::string s = "head";
  base::reserveLarge(s, 8 << 20);
  EXPECT_GE(s.capacity(), std::size_t(8 << 20));
  EXPECT_EQ(s, "head");
  s.append(std::string(5 << 20, 'z'));
  base::reserveLarge(s, 16);  // already large enough: unchanged
  EXPECT_EQ(s.size(), (5u << 20) + 4);
  EXPECT_EQ(s.substr(0, 5), "headz");
}

}  // namespace
