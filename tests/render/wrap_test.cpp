#include "app/render/wrap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace render {
namespace {

// Reference implementation: the wrap written the straightforward way, with
// a table of the widths of every pair of word spans and every break tried
// for every start word. Quadratic in time and memory; the starting cost is
// unbounded.
std::vector<std::size_t> referenceStarts(const std::vector<std::int64_t>& w, std::int64_t limit) {
  const std::size_t n = w.size();
  std::vector<std::vector<std::int64_t>> length(n, std::vector<std::int64_t>(n, 0));
  for (std::size_t i = 0; i < n; ++i) {
    length[i][i] = w[i];
    for (std::size_t j = i + 1; j < n; ++j) length[i][j] = length[i][j - 1] + 1 + w[j];
  }
  std::vector<std::int64_t> cost(n + 1, 0);
  std::vector<std::size_t> brk(n + 1, n);
  for (std::size_t ii = n; ii-- > 0;) {
    if (length[ii][n - 1] <= limit) {
      cost[ii] = 0;
      brk[ii] = n;
      continue;
    }
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (std::size_t j = ii + 1; j <= n - 1; ++j) {
      std::int64_t d = limit - length[ii][j - 1];
      std::int64_t c = d * d + cost[j];
      if (length[ii][j - 1] > limit) c += 100000;
      if (c < best) {
        best = c;
        brk[ii] = j;
      }
    }
    cost[ii] = best;
  }
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < n; i = brk[i]) starts.push_back(i);
  return starts;
}

struct Shape {
  const char* name;
  std::size_t maxWords;
  std::int64_t maxLimit;
  int wideEvery;  // one word in this many is wide (0: none)
  int emptyEvery; // one word in this many is empty (0: none)
  std::int64_t wideMax = 64;  // wide words are 25..wideMax wide
  int iterations = 60;
};

// The linear-memory wrap chooses exactly the reference's lines. Long cells
// reach suffix costs above the overflow penalty, where overflowing lines
// win; the test checks that such cases occurred.
TEST(Wrap, EqualsReferenceOnRandomInput) {
  const Shape shapes[] = {
      {"short", 12, 30, 0, 5},
      {"prose", 300, 30, 0, 0},
      {"narrow", 400, 6, 0, 3},
      {"wide words", 300, 30, 20, 0},
      {"empty words", 400, 30, 0, 2},
      {"long cell", 1500, 30, 50, 7, 64, 6},
      {"tiny limit", 800, 1, 0, 4},
      // A very wide word lifts the limit so far that overflowing lines can
      // be cheaper than fitting ones.
      {"giant words", 400, 30, 40, 3, 3000},
      {"giant words, long", 1200, 30, 100, 5, 5000, 10},
  };
  std::mt19937_64 rng(20240301);
  int overflowCases = 0;
  for (const Shape& s : shapes) {
    for (int iter = 0; iter < s.iterations; ++iter) {
      std::size_t n = 1 + rng() % s.maxWords;
      std::vector<std::int64_t> w(n);
      for (auto& x : w) {
        if (s.emptyEvery && rng() % s.emptyEvery == 0) x = 0;
        else if (s.wideEvery && rng() % s.wideEvery == 0) x = 25 + rng() % (s.wideMax - 24);
        else x = 1 + rng() % 9;
      }
      std::int64_t limit = static_cast<std::int64_t>(rng() % (s.maxLimit + 1));
      for (auto x : w) limit = std::max(limit, x);
      auto got = chooseLineStarts(w, limit);
      auto want = referenceStarts(w, limit);
      ASSERT_EQ(got, want) << s.name << " iteration " << iter << " n=" << n << " limit=" << limit;
      for (std::size_t k = 0; k + 1 < got.size(); ++k) {
        std::int64_t len = -1;
        for (std::size_t m = got[k]; m < got[k + 1]; ++m) len += w[m] + 1;
        if (len > limit) {
          ++overflowCases;
          break;
        }
      }
    }
  }
  EXPECT_GT(overflowCases, 0) << "no case exercised an overflowing line";
}

TEST(Wrap, Paragraphs) {
  struct Case {
    const char* text;
    std::size_t limit;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"Long description of the item here", 30, {"Long description of the item", "here"}},
      {"Hi there friend", 8, {"Hi there", "friend"}},
      {"", 0, {""}},
      {"one", 0, {"one"}},                      // the limit rises to the widest word
      {"a  b", 10, {"a  b"}},                   // two blanks: an empty word between
      {"aaaa  bbbb", 4, {"aaaa", "", "bbbb"}},  // an empty word may take a line
      {"x\ny", 1, {"x", "y"}},                  // line feeds are blanks
      {"слово ещё", 5, {"слово", "ещё"}},
      {"日本語 テキスト", 8, {"日本語", "テキスト"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wrapParagraph(c.text, c.limit, false), c.lines) << c.text;
}

// A very wide word raises the limit so far that every break of some start
// words costs more than a 32-bit starting cost; the wrap still finishes and
// picks the cheapest break.
TEST(Wrap, WideWordCostsBeyond32Bits) {
  std::string wide(100000, 'x');
  auto lines = wrapParagraph("a m " + wide, 30, false);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "a m");
  EXPECT_EQ(lines[1], wide);

  std::vector<std::int64_t> w = {1, 1, 100000};
  EXPECT_EQ(chooseLineStarts(w, 100000), referenceStarts(w, 100000));
}

}  // namespace
}  // namespace render
