// Any bytes as a configuration file: decoding and validation never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/config/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto c = app::decodeConfig(std::string_view(reinterpret_cast<const char*>(data), size));
  if (c) (void)c->validate();
  return 0;
}
