// The feed fuzz targets' common steps: a body read as a run reads it, by
// parseFeed (again keeping undated items when the feed is refused), then
// every item's body decoded through describe(); and a reader with deferred
// bodies checked against the same reader reading every body at once.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/feed/fetch.h"
#include "app/feed/readers.h"
#include "app/xml/xml.h"

namespace fuzzfeed {

inline void readAsARun(std::string_view body) {
  const std::string url = "http://fuzz.invalid/";
  auto feed = feeds::parseFeed(url, std::string(body));
  if (!feed) feed = feeds::parseFeed(url, std::string(body), {.keepUndated = true});
  if (!feed) return;
  std::string scratch;
  for (const feeds::Item& it : feed->items) (void)feeds::describe(it, scratch);
}

// Aborts unless both readings failed with the same error, or gave the same
// items with the same bodies.
inline void sameReading(const base::Result<std::vector<feeds::Item>>& whole,
                        const base::Result<std::vector<feeds::Item>>& deferred) {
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

// An XML reader of a decoded document (readRssDocument, readAtomDocument)
// with and without deferred bodies, for both body sources.
template <class Read>
void deferredAsAtOnce(std::string_view body, Read read) {
  auto doc = xml::decodeXml(body);
  if (!doc) return;
  for (auto source : {feeds::BodySource::kDescription, feeds::BodySource::kContent})
    sameReading(read(doc->text(), feeds::ReadOptions{.body = source}),
                read(doc->text(), feeds::ReadOptions{.body = source, .deferBodies = true}));
}

}  // namespace fuzzfeed
