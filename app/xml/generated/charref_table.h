// The HTML named character reference table (generated data, see
// scripts/gen_entities.py). Sorted by name, byte-wise; names that need a
// semicolon carry it. Internal to the character reference decoder.
#pragma once

#include <cstddef>

namespace xml::detail {

struct NamedRef {
  const char* name;
  char32_t first;
  char32_t second;  // 0 when the reference stands for one code point
};

extern const NamedRef kNamedRefs[];
extern const std::size_t kNamedRefCount;

}  // namespace xml::detail
