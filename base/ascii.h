// ASCII-only text helpers (for names in markup and member names, where the
// formats compare letters without regard to case but only in ASCII).
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when a and b are equal once their ASCII letters are lower-cased.
inline bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

}  // namespace base
