// Literal multi-string replacement.
//
// Applied to a text, the replacer scans from the left; at each position the
// pairs are tried in their listed order and the first whose old text occurs
// there wins: its new text is emitted and the scan resumes after the matched
// old text. Inserted text is never scanned again. Where no pair matches, the
// byte is copied. A pair whose old text is empty never matches (it is
// ignored). Immutable after construction; safe for concurrent use.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class Replacer {
 public:
  explicit Replacer(const std::vector<std::array<std::string, 2>>& pairs);
  std::string apply(std::string_view s) const;

 private:
  std::vector<std::array<std::string, 2>> pairs_;
  // For each first byte, the indexes of the pairs whose old text starts with
  // it, in listed order.
  std::array<std::vector<std::uint32_t>, 256> byFirst_;
};

}  // namespace app
