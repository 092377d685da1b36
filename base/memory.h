// Memory hints for large buffers.
//
// adviseHugePages asks the kernel to back the whole 2 MiB-aligned pages
// inside [p, p + n) with transparent huge pages when they are first
// touched, so that filling a buffer of many megabytes takes a few page
// faults instead of thousands. Smaller ranges are left alone. Only a hint:
// where the kernel does not offer it, nothing changes. Call it before the
// memory is written.
//
// reserveLarge grows a string's capacity to at least `want` bytes, the
// contents kept, with the new storage advised as above before anything is
// copied into it.
//
// Thread-safe.
#pragma once

#include <cstddef>
#include <string>

namespace base {

inline constexpr std::size_t kHugePageSize = 2 * 1024 * 1024;

void adviseHugePages(void* p, std::size_t n);

void reserveLarge(std::string& s, std::size_t want);

}  // namespace base
