// FTN address texts: no crash, and every address that parses prints back to
// a text that parses to the same address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ftn/ftnaddr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto a = ftn::NewFtnAddr(text);
  if (!a) {
    if (a.error().message().empty()) std::abort();
    return 0;
  }
  auto again = ftn::NewFtnAddr(a->String());
  if (!again || !(*again == *a)) std::abort();
  auto four = ftn::NewFtnAddr(a->String4d());
  if (!four || four->Zone != a->Zone || four->Net != a->Net || four->Node != a->Node || four->Point != a->Point)
    std::abort();
  return 0;
}
