// The rss reader, the format detection and the whole reading of a feed on
// arbitrary bytes; the reader with deferred bodies against the one that reads
// them at once.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/feed/readers_internal.h"
#include "fuzz/feed_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)feeds::detectFeedType(body);
  (void)feeds::readRss(body);
  fuzzfeed::deferredAsAtOnce(body, [](std::string_view doc, const feeds::ReadOptions& opts) {
    return feeds::readRssDocument(doc, opts);
  });
  fuzzfeed::readAsARun(body);
  return 0;
}
