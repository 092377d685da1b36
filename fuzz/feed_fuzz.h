// The feed fuzz targets' common step: a body read as a run reads it, by
// parseFeed (again keeping undated items when the feed is refused), then
// every item's body decoded through describe().
#pragma once

#include <string>
#include <string_view>

#include "app/feed/fetch.h"

namespace fuzzfeed {

inline void readAsARun(std::string_view body) {
  const std::string url = "http://fuzz.invalid/";
  auto feed = feeds::parseFeed(url, std::string(body));
  if (!feed) feed = feeds::parseFeed(url, std::string(body), {.keepUndated = true});
  if (!feed) return;
  std::string scratch;
  for (const feeds::Item& it : feed->items) (void)feeds::describe(it, scratch);
}

}  // namespace fuzzfeed
