#include "app/feed/fetch.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "app/dates/dates.h"
#include "app/xml/charref.h"
#include "app/xml/encoding.h"
#include "app/feed/page_feeds.h"
#include "app/feed/readers.h"
#include "app/net/url.h"
#include "app/xml/xml.h"

namespace feeds {

namespace {

const char* const kUndetected = "Failed to detect feed type";

// Detection and reading of an XML body: the body is decoded (and its UTF-8
// checked) once for both. A document that needed converting is kept in
// `converted`, where the items' deferred bodies point.
base::Result<std::vector<Item>> readXmlFeed(std::string_view body, std::string_view charset, const ReadOptions& opts,
                                            std::string& converted, FetchReport& report) {
  auto doc = xml::decodeXml(body, charset);
  if (!doc) return base::Error(kUndetected);
  report.encoding = doc->encoding;
  report.replaced = doc->replaced;
  report.encodingGuessed = doc->guessed;
  std::string_view text = doc->text();
  if (doc->isOwned) {
    converted = std::move(doc->owned);
    text = converted;
  }
  switch (xmlFeedType(text)) {
    case FeedType::kRss: return readRssDocument(text, opts);
    case FeedType::kAtom: return readAtomDocument(text, opts);
    default: return base::Error(kUndetected);
  }
}

// Dates an item: the time its reader gave it, replaced by the time
// tryTimeParse reads in its publication text when it reads one. False, and
// the item left undated, when the reader gave none.
bool dateItem(Item& item) {
  if (!item.publishedTime) return false;
  if (auto t = dates::tryTimeParse(item.published)) item.publishedTime = std::move(*t);
  return true;
}

// Sorts dated items by instant, items of one instant in reverse document
// order (feeds list their newest first, so a day's posts of a feed dated by
// day come out oldest first). Sorting small keys and then moving each item
// once saves about 1.5 ms of CPU per 10,000 items (bench/feed_bench
// BM_ParseFeed) and nothing a whole run shows: the plain sort it is.
void sortByInstant(std::span<Item> items) {
  std::reverse(items.begin(), items.end());
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.publishedTime->sec != b.publishedTime->sec) return a.publishedTime->sec < b.publishedTime->sec;
    return a.publishedTime->nsec < b.publishedTime->nsec;
  });
}

// Resolves the items' relative links against `base`, and has describe()
// resolve those of their bodies.
void resolveLinks(std::span<Item> items, const std::string& base) {
  for (Item& it : items) {
    if (!it.link.empty() && net::isRelativeReference(it.link)) it.link = net::resolveReference(base, it.link);
    it.linkBase = base;
  }
}

// Reads the items, leaving the RSS bodies in the document, and dates them;
// `feed` says how.
base::Result<std::vector<Item>> parseItems(const std::string& url, std::string_view body, const FeedOptions& feed,
                                           const Received& received, std::string& converted, FetchReport& report) {
  const ReadOptions opts{.body = feed.body, .deferBodies = true};
  base::Result<std::vector<Item>> read = base::Error(kUndetected);
  if (looksLikeXml(body)) {
    read = readXmlFeed(body, xml::contentTypeCharset(received.contentType), opts, converted, report);
  } else if (looksLikeJson(body)) {
    // JSON is UTF-8 whatever the reply says; bytes that are not, in a
    // reply that names no charset, are Latin-1 text written by hand, read
    // as windows-1252.
    report.encoding = "utf-8";
    if (xml::contentTypeCharset(received.contentType).empty()) report.encoding = xml::undeclaredEncoding(body);
    if (report.encoding != "utf-8") {
      auto text = xml::toUtf8(body, report.encoding);
      if (!text) return text.error();
      converted = std::move(*text);
      body = converted;
      report.encodingGuessed = true;
    } else if (!xml::validUtf8(body)) {
      report.replaced = xml::invalidUtf8Units(body);
    }
    // The reader validates as it reads; only a body it refuses is checked
    // as a whole, to tell a broken JSON Feed from something else.
    read = readJsonFeed(body, opts);
    if (!read && !jsonFeedValid(body)) read = base::Error(kUndetected);
  }
  if (!read) {
    if (read.error().message() == kUndetected && looksLikeXml(body))
      report.pageFeeds = pageFeedLinks(body, net::withoutUserInfo(received.address.empty() ? url : received.address));
    return read.error();
  }
  std::vector<Item>& items = *read;
  for (Item& it : items) {
    if (!dateItem(it) && !feed.keepUndated)
      return base::Error(fmt::format("unknown publish datetime for {} feed, item {}", url,
                                     xml::decodeCharRefs(it.title)));
  }
  auto dated = items.end();
  if (feed.keepUndated)
    dated = std::stable_partition(items.begin(), items.end(),
                                  [](const Item& it) { return it.publishedTime.has_value(); });
  sortByInstant(std::span(items.begin(), dated));
  return read;
}

}  // namespace

base::Result<FetchedFeed> parseFeed(const std::string& url, std::string body, const FeedOptions& opts,
                                    const Received& received, FetchReport* report) {
  FetchReport scratch;
  FetchReport& out = report ? *report : scratch;
  FetchedFeed feed;
  feed.body = std::make_unique<std::string>(std::move(body));
  feed.converted = std::make_unique<std::string>();
  auto items = parseItems(url, *feed.body, opts, received, *feed.converted, out);
  if (!items) return items.error();
  feed.items = std::move(*items);
  if (opts.resolveLinks) {
    feed.linkBase =
        std::make_unique<std::string>(net::withoutUserInfo(received.address.empty() ? url : received.address));
    resolveLinks(feed.items, *feed.linkBase);
  }
  return feed;
}

base::Result<FetchedFeed> fetchFeed(const std::string& url, const net::HttpOptions& http, const FeedOptions& opts,
                                    FetchReport* report) {
  FetchReport scratch;
  FetchReport& out = report ? *report : scratch;
  auto reply = net::httpGet(url, http);
  if (!reply) return reply.error();
  out.status = reply->status;
  out.finalUrl = reply->finalUrl;
  out.movedTo = reply->movedTo;
  out.contentType = std::string(reply->header("Content-Type"));
  out.etag = std::string(reply->header("ETag"));
  out.lastModified = std::string(reply->header("Last-Modified"));
  out.retryAfter = std::string(reply->header("Retry-After"));
  if (reply->status < 200 || reply->status > 299)
    return base::Error(fmt::format("http error: {}", reply->statusText));
  return parseFeed(url, std::move(reply->body), opts, {.contentType = out.contentType, .address = out.finalUrl}, &out);
}

}  // namespace feeds
