// How far apart two texts are, for "did you mean" suggestions: the edits
// (insert, delete, change, swap of neighbours) that turn one into the other,
// ASCII letter case ignored. O(|a|·|b|) time, O(|b|) memory.
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

std::size_t editDistance(std::string_view a, std::string_view b);

}  // namespace base
