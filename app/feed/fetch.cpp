#include "app/feed/fetch.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/feed/charref.h"
#include "app/feed/dates.h"
#include "app/feed/readers.h"

namespace feeds {

base::Result<std::vector<Item>> parseFeed(const std::string& url, std::string_view body) {
  base::Result<std::vector<Item>> read = base::Error("Failed to detect feed type");
  switch (detectFeedType(body)) {
    case FeedType::kRss: read = readRss(body); break;
    case FeedType::kAtom: read = readAtom(body); break;
    case FeedType::kJson: read = readJsonFeed(body); break;
    case FeedType::kNone: break;
  }
  if (!read) return read.error();
  std::vector<Item>& items = *read;
  for (Item& it : items) {
    if (!it.publishedTime)
      return base::Error(fmt::format("unknown publish datetime for {} feed, item {}", url,
                                     decodeCharRefs(it.title)));
    if (auto t = tryTimeParse(it.published)) it.publishedTime = std::move(*t);
  }
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return *a.publishedTime < *b.publishedTime; });
  return read;
}

base::Result<std::vector<Item>> fetchFeed(const std::string& url, const net::HttpOptions& opts) {
  auto reply = net::httpGet(url, opts);
  if (!reply) return reply.error();
  if (reply->status < 200 || reply->status > 299)
    return base::Error(fmt::format("http error: {}", reply->statusText));
  return parseFeed(url, reply->body);
}

base::Result<std::vector<Item>> fetchFeed(const std::string& url) {
  return fetchFeed(url, net::HttpOptions{});
}

}  // namespace feeds
