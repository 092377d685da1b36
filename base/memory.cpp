/*
 * Advises huge pages only over whole aligned pages, and grows strings into storage advised in
 * advance.
 */
#include "base/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace base {

void adviseHugePages(void* p, std::size_t n) {
#ifdef MADV_HUGEPAGE
  auto begin = reinterpret_cast<std::uintptr_t>(p);
  std::uintptr_t end = begin + n;
  // The start is rounded up and the end rounded down, so 3 MiB from an aligned start advises only
  // its first 2 MiB.
  std::uintptr_t first = (begin + kHugePageSize - 1) & ~(std::uintptr_t{kHugePageSize} - 1);
  std::uintptr_t last = end & ~(std::uintptr_t{kHugePageSize} - 1);
  if (last <= first) return;
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

void reserveLarge(std::string& s, std::size_t want) {
  if (want <= s.capacity()) return;
  std::string grown;
  grown.reserve(want);
  // The advice comes before append first touches the new storage.
  adviseHugePages(grown.data(), grown.capacity());
  grown.append(s);
  s.swap(grown);
}

}  // namespace base
