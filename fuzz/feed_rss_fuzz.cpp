// The rss reader and the format detection on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/feed/fetch.h"
#include "app/feed/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)feeds::detectFeedType(body);
  (void)feeds::readRss(body);
  (void)feeds::parseFeed("http://fuzz.invalid/", body);
  return 0;
}
