// The json reader, the format detection and the whole reading of a feed on
// arbitrary bytes. The reader that leaves long strings in the document
// (deferred bodies) must give what the reader of the whole gives: the same
// error, or the same items with the same bodies.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/feed/readers_internal.h"
#include "fuzz/feed_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)feeds::detectFeedType(body);
  for (auto source : {feeds::BodySource::kDescription, feeds::BodySource::kContent})
    fuzzfeed::sameReading(feeds::readJsonFeed(body, {.body = source}),
                          feeds::readJsonFeed(body, {.body = source, .deferBodies = true}));
  fuzzfeed::readAsARun(body);
  return 0;
}
