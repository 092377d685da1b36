// A feed's items as its format's reader gives them, every body read at once:
// the reference that the fetched feed's items, whose bodies are left in the
// document, are checked against.
#pragma once

#include <string_view>
#include <vector>

#include "app/feed/readers_internal.h"
#include "base/result.h"

namespace qvtest {

inline base::Result<std::vector<feeds::Item>> readAtOnce(std::string_view body, const feeds::ReadOptions& opts = {}) {
  switch (feeds::detectFeedType(body)) {
    case feeds::FeedType::kRss: return feeds::readRss(body, opts);
    case feeds::FeedType::kAtom: return feeds::readAtom(body, opts);
    case feeds::FeedType::kJson: return feeds::readJsonFeed(body, opts);
    default: return base::Error("not a feed");
  }
}

}  // namespace qvtest
