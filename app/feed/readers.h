// The feed readers and the format detection, as the fetch uses them.
//
// Each reader takes a whole document and returns the feed's items in
// document order, or the XML or JSON reader's error when the document cannot
// be read (malformed XML, an unknown declared encoding, a JSON member of the
// wrong type, trailing data). Content that is wrong but readable (missing
// fields, unreadable dates) is no error: the fields stay empty and the
// publication time absent.
//
// readRssDocument: "item" elements of the channel, then those directly
// under the root (RSS 1.0). readAtomDocument: the "entry" elements of the
// root. Both take a document that decodeXml has already made (its text()),
// so that a body is decoded and checked once. readJsonFeed takes the whole
// response body, from its first byte: the objects of "items".
//
// Format detection skips leading NUL, blanks, tabs, CR, LF and the bytes of
// byte-order marks, then: '<' and a root element named rss or rdf (any
// case) is RSS, feed is Atom; '{' starting valid JSON is a JSON Feed;
// anything else is none.
//
// All are thread-safe and keep no state between calls. Memory stays a small
// multiple of the body.
//
// The readers of a raw XML body and the one-call detection, which only
// tests, fuzzers and benchmarks use, are in app/feed/readers_internal.h.
#pragma once

#include <string_view>
#include <vector>

#include "app/feed/item.h"
#include "base/result.h"

namespace feeds {

// How the readers fill an item's body.
struct ReadOptions {
  BodySource body = BodySource::kDescription;
  // Leave the decoding of each item's body for later
  // (Item::descriptionMarkup points into the document, which must outlive
  // the items) when that decoding cannot come out empty. readRssDocument,
  // readAtomDocument (html summaries and content) and readJsonFeed defer
  // (parseFeed asks them to; the JSON Feed reader then also leaves every
  // long string out of the JSON library's parse); the readers of a raw XML
  // body (readers_internal.h) read every body at once, as the document they
  // decode does not outlive the call.
  bool deferBodies = false;
};

base::Result<std::vector<Item>> readJsonFeed(std::string_view body, const ReadOptions& opts = {});

enum class FeedType { kNone, kRss, kAtom, kJson };

// The root test of the detection (kRss, kAtom or kNone) on a document that
// decodeXml has already made, and the two XML readers of such a document.
FeedType xmlFeedType(std::string_view document);
base::Result<std::vector<Item>> readRssDocument(std::string_view document, const ReadOptions& opts = {});
base::Result<std::vector<Item>> readAtomDocument(std::string_view document, const ReadOptions& opts = {});

// True when the detection would look at `body` as XML (its first byte that
// is not skipped is '<').
bool looksLikeXml(std::string_view body);

// True when the detection would look at `body` as JSON (its first byte
// that is not skipped is '{'); it is a JSON Feed when, from there, it is
// valid JSON (jsonFeedValid), which a successful readJsonFeed implies.
bool looksLikeJson(std::string_view body);
bool jsonFeedValid(std::string_view body);

}  // namespace feeds
