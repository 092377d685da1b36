/*
 * Computes edit distance, ignoring ASCII case and counting a swap of neighbours as one edit, by
 * dynamic programming over three rolling rows.
 */
#include "base/edit_distance.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/ascii.h"

namespace base {

std::size_t editDistance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::size_t> prev2(m + 1), prev(m + 1), cur(m + 1);
  for (std::size_t j = 0; j <= m; ++j) prev[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= m; ++j) {
      const bool same = asciiLower(a[i - 1]) == asciiLower(b[j - 1]);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (same ? 0 : 1)});
      // A neighbour swap costs one edit over the row two back, so "ab" to "ba" gives 1, not 2.
      if (i > 1 && j > 1 && asciiLower(a[i - 1]) == asciiLower(b[j - 2]) &&
          asciiLower(a[i - 2]) == asciiLower(b[j - 1]))
        cur[j] = std::min(cur[j], prev2[j - 2] + 1);
    }
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  // The last swap left row n in prev, so an empty a returns m.
  return prev[m];
}

}  // namespace base
