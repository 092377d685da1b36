#include "app/render/wrap.h"

#include <algorithm>
#include <limits>

#include "app/render/width.h"

namespace render {

namespace {

constexpr std::int64_t kInf = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kOverflowPenalty = 100000;

std::int64_t satAdd(std::int64_t a, std::int64_t b) {
  return a > kInf - b ? kInf : a + b;
}

std::int64_t square(std::int64_t d) {
  if (d < 0) d = -d;
  // 3037000499 is the largest value whose square fits in 64 bits.
  return d > 3037000499 ? kInf : d * d;
}

}  // namespace

std::vector<std::size_t> chooseLineStarts(std::span<const std::int64_t> widths,
                                          std::int64_t limit) {
  const std::size_t n = widths.size();
  std::vector<std::size_t> starts;
  if (n == 0) return starts;
  // pre[k]: width of words 0..k-1 plus one per word (gaps), so the width of
  // words i..j is pre[j+1] - pre[i] - 1.
  std::vector<std::int64_t> pre(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) pre[k + 1] = pre[k] + widths[k] + 1;
  auto span = [&](std::size_t i, std::size_t j) { return pre[j + 1] - pre[i] - 1; };

  std::vector<std::int64_t> cost(n + 1, 0);
  std::vector<std::size_t> brk(n + 1, n);
  // fitEnd: one past the last word that may end a line starting at i without
  // overflowing. It only moves backwards as i does.
  std::size_t fitEnd = n;
  for (std::size_t ii = n; ii-- > 0;) {
    const std::size_t i = ii;
    if (span(i, n - 1) <= limit) {
      cost[i] = 0;
      brk[i] = n;
      continue;
    }
    while (fitEnd > i + 1 && span(i, fitEnd - 1) > limit) --fitEnd;
    // Breaks j in [i+1, n-1]: the line holds words i..j-1. Those with
    // j <= fitEnd fit (a single word always fits: the limit is at least the
    // widest word); the later ones overflow.
    std::int64_t best = kInf;
    std::size_t bestJ = 0;
    bool found = false;
    const std::size_t lastFit = std::min(fitEnd, n - 1);
    // Fitting breaks, from the fullest line back: the slack only grows, so
    // once its square alone exceeds the best cost no earlier break can win
    // or tie. Equal costs prefer the earlier break.
    for (std::size_t j = lastFit; j >= i + 1; --j) {
      std::int64_t d2 = square(limit - span(i, j - 1));
      if (found && d2 > best) break;
      std::int64_t c = satAdd(d2, cost[j]);
      if (!found || c <= best) {
        best = c;
        bestJ = j;
        found = true;
      }
    }
    // Overflowing breaks, in order. An equal cost loses to the earlier
    // break, so scanning stops as soon as no later break can cost less:
    //  - the excess e only grows, so once e*e plus the penalty reaches the
    //    best cost, later breaks cost more;
    //  - with jf = lastFit, a line jf..j-1 followed by the best rest from j
    //    is one way to go on from jf, so cost(j) >= cost(jf) - cost of that
    //    line. When that line overflows too, by e2, the candidate costs at
    //    least cost(jf) + e*e - e2*e2 = cost(jf) + a*(2*e2 + a), where a is
    //    the width of words i..jf-1 plus one; and the best cost is at most
    //    df*df + cost(jf), df the slack of line i..jf-1. So once
    //    a*(2*e2 + a) >= df*df, which only grows with j, no later break wins.
    const std::int64_t a = span(i, lastFit - 1) + 1;
    const std::int64_t df2 = square(limit - span(i, lastFit - 1));
    for (std::size_t j = lastFit + 1; j <= n - 1; ++j) {
      std::int64_t lower = satAdd(square(span(i, j - 1) - limit), kOverflowPenalty);
      if (lower >= best) break;
      std::int64_t e2 = span(lastFit, j - 1) - limit;
      if (e2 > 0 && static_cast<__int128>(a) * (2 * static_cast<__int128>(e2) + a) >= df2) break;
      std::int64_t c = satAdd(lower, cost[j]);
      if (c < best) {
        best = c;
        bestJ = j;
      }
    }
    cost[i] = best;
    brk[i] = bestJ;
  }
  for (std::size_t i = 0; i < n; i = brk[i]) starts.push_back(i);
  return starts;
}

std::vector<std::string> wrapParagraph(std::string_view paragraph, std::size_t limit,
                                       bool ambiguousWide) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (true) {
    std::size_t e = paragraph.find_first_of(" \n", pos);
    if (e == std::string_view::npos) {
      words.push_back(paragraph.substr(pos));
      break;
    }
    words.push_back(paragraph.substr(pos, e - pos));
    pos = e + 1;
  }
  std::vector<std::int64_t> widths(words.size());
  std::int64_t lim = static_cast<std::int64_t>(limit);
  for (std::size_t k = 0; k < words.size(); ++k) {
    widths[k] = static_cast<std::int64_t>(displayWidth(words[k], ambiguousWide));
    lim = std::max(lim, widths[k]);
  }
  std::vector<std::size_t> starts = chooseLineStarts(widths, lim);
  std::vector<std::string> lines;
  lines.reserve(starts.size());
  for (std::size_t s = 0; s < starts.size(); ++s) {
    std::size_t end = s + 1 < starts.size() ? starts[s + 1] : words.size();
    std::string line;
    for (std::size_t k = starts[s]; k < end; ++k) {
      if (k > starts[s]) line.push_back(' ');
      line.append(words[k]);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace render
