// The feed readers of a raw body and the one-call format detection: entry
// points for tests, fuzzers and benchmarks, not used by the fetch (which
// decodes an XML body once, app/feed/readers.h).
//
// readRss and readAtom decode the body (decodeXml) and read it as
// readRssDocument and readAtomDocument do, every body at once (deferBodies
// is ignored: the decoded document does not outlive the call).
// detectFeedType tells the body's format as the fetch would (kNone when it
// is none of the three).
//
// Thread-safe, as the readers are.
#pragma once

#include <string_view>
#include <vector>

#include "app/feed/item.h"
#include "app/feed/readers.h"
#include "base/result.h"

namespace feeds {

base::Result<std::vector<Item>> readRss(std::string_view body, const ReadOptions& opts = {});
base::Result<std::vector<Item>> readAtom(std::string_view body, const ReadOptions& opts = {});
FeedType detectFeedType(std::string_view body);

}  // namespace feeds
