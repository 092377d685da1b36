// The json reader, the format detection and the whole reading of a feed on
// arbitrary bytes. The reader that leaves long strings in the document
// (deferred bodies) must give what the reader of the whole gives: the same
// error, or the same items with the same bodies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/feed/readers.h"
#include "fuzz/feed_fuzz.h"

namespace {

void sameAsReadingTheWhole(std::string_view body, feeds::BodySource source) {
  auto whole = feeds::readJsonFeed(body, {.body = source});
  auto deferred = feeds::readJsonFeed(body, {.body = source, .deferBodies = true});
  if (bool(whole) != bool(deferred)) std::abort();
  if (!whole) {
    if (whole.error().message() != deferred.error().message()) std::abort();
    return;
  }
  if (whole->size() != deferred->size()) std::abort();
  std::string scratch;
  for (std::size_t i = 0; i < whole->size(); ++i) {
    const feeds::Item& w = (*whole)[i];
    const feeds::Item& d = (*deferred)[i];
    if (w.title != d.title || w.link != d.link || w.guid != d.guid || w.published != d.published ||
        w.publishedTime.has_value() != d.publishedTime.has_value() || feeds::describe(d, scratch) != w.description)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)feeds::detectFeedType(body);
  sameAsReadingTheWhole(body, feeds::BodySource::kDescription);
  sameAsReadingTheWhole(body, feeds::BodySource::kContent);
  fuzzfeed::readAsARun(body);
  return 0;
}
