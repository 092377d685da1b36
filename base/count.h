// Counts in our own log lines: "1 item", "2 items", "0 items".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace base {

// `n` and the noun, in the plural unless n is 1 (`plural` when the plural is
// not the noun with an "s").
inline std::string countOf(std::int64_t n, std::string_view noun, std::string_view plural = {}) {
  if (n == 1) return fmt::format("1 {}", noun);
  if (plural.empty()) return fmt::format("{} {}s", n, noun);
  return fmt::format("{} {}", n, plural);
}

}  // namespace base
