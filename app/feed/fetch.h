// Fetching a feed: the whole road from an address to dated, sorted items.
//
// fetchFeed GETs the address (app/net/http.h) and hands the body to
// parseFeed, which detects the format, reads the body with the matching
// reader (app/feed/readers.h), refuses the feed when any item has no
// publication time ("unknown publish datetime for %s feed, item %s", with
// the address and the item's title with its character references decoded),
// re-reads each item's publication text with tryTimeParse (which, when it
// reads it, replaces the reader's time), and sorts the items by instant,
// oldest first, items of one instant in reverse document order (feeds list
// their newest first).
//
// The feed keeps its document: an RSS item's body may be left in it, to be
// decoded when it is used (Item::descriptionMarkup; describe() gives every
// item's body either way).
//
// Errors, passed up unchanged: the HTTP client's ("Get \"...\": ..."),
// "http error: 404 Not Found" for a status outside 200..299, "Failed to
// detect feed type" (also for an XML body in an unknown encoding), the XML
// or JSON reader's, the one for an item without publication time.
//
// Thread-safe: any number of fetches may run at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/feed/item.h"
#include "app/net/http.h"
#include "base/result.h"

namespace feeds {

// How the items are read, beyond the defaults.
struct FeedOptions {
  // Where the items' bodies come from.
  BodySource body = BodySource::kDescription;
  // Items without a publication time are kept instead of failing the feed:
  // they follow the dated items (which are sorted as always), in the order
  // of the feed, with publishedTime unset.
  bool keepUndated = false;
};

// A fetched feed: its items and the document their deferred bodies point
// into. Moving it keeps the items valid.
struct FetchedFeed {
  std::vector<Item> items;
  std::unique_ptr<std::string> body;       // the fetched body
  std::unique_ptr<std::string> converted;  // the document, when the body needed converting
};

base::Result<FetchedFeed> fetchFeed(const std::string& url, const net::HttpOptions& http = {},
                                    const FeedOptions& opts = {});

// The steps after the download, on a body already in hand (which the feed
// keeps).
base::Result<FetchedFeed> parseFeed(const std::string& url, std::string body, const FeedOptions& opts = {});

}  // namespace feeds
