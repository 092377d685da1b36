// Fetching a feed: the whole road from an address to dated, sorted items.
//
// fetchFeed GETs the address (app/net/http.h) and hands the body to
// parseFeed, which detects the format (an XML body without an encoding of
// its own is read in the charset of the reply's Content-Type; a body that
// names none and is not UTF-8, XML or JSON, in windows-1252), reads the
// body with the matching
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
// With FeedOptions::resolveLinks, relative item links, and relative links
// in the items' bodies, are resolved against the address the feed was
// finally fetched from (after redirects): links are resolved at once, bodies
// by describe() (Item::linkBase).
//
// Errors, passed up unchanged: the HTTP client's ("Get \"...\": ..."),
// "http error: 404 Not Found" for a status outside 200..299 (a 304 too),
// "Failed to detect feed type" (also for an XML body in an unknown
// encoding), the XML or JSON reader's, the one for an item without
// publication time. What the fetch learned besides, on success and failure
// alike, goes to the FetchReport when one is given.
//
// Thread-safe: any number of fetches may run at once.
#pragma once

#include <cstddef>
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
  // Relative links of the items and in their bodies are resolved against
  // the address the feed was fetched from.
  bool resolveLinks = false;
};

// What a fetch learned besides the items.
struct FetchReport {
  long status = 0;           // of the final reply; 0 when none arrived
  std::string finalUrl;      // the address of the final reply, after redirects
  std::string movedTo;       // where permanent redirects (301, 308) from the start led; "" if none
  std::string contentType;   // these of the final reply, as sent ("" when absent)
  std::string etag;
  std::string lastModified;
  std::string retryAfter;
  std::string_view encoding;  // what the document was read in ("utf-8", "windows-1251")
  std::size_t replaced = 0;   // its characters not valid in that encoding, now U+FFFD
  // Nothing named the encoding (no byte-order mark, declaration or charset
  // of the reply) and the bytes were not UTF-8: read as windows-1252.
  bool encodingGuessed = false;
  // The feeds a body that is an HTML page names (<link rel="alternate">),
  // when it was no feed; absolute.
  std::vector<std::string> pageFeeds;
};

// The body as it came, for parseFeed.
struct Received {
  std::string_view contentType;  // of the reply: its charset serves an XML body that declares none
  std::string_view address;      // where it was fetched from (the base of resolveLinks); "" means the url
};

// A fetched feed: its items and the document their deferred bodies point
// into. Moving it keeps the items valid.
struct FetchedFeed {
  std::vector<Item> items;
  std::unique_ptr<std::string> body;       // the fetched body
  std::unique_ptr<std::string> converted;  // the document, when the body needed converting
  std::unique_ptr<std::string> linkBase;   // what the items' linkBase points to
};

base::Result<FetchedFeed> fetchFeed(const std::string& url, const net::HttpOptions& http = {},
                                    const FeedOptions& opts = {}, FetchReport* report = nullptr);

// The steps after the download, on a body already in hand (which the feed
// keeps).
base::Result<FetchedFeed> parseFeed(const std::string& url, std::string body, const FeedOptions& opts = {},
                                    const Received& received = {}, FetchReport* report = nullptr);

}  // namespace feeds
