// A feed item as the readers produce it and fetchFeed returns it.
//
// Ownership: an item may point into buffers it does not own (descriptionMarkup
// into the document it was read from, linkBase into the FetchedFeed). The
// item belongs to the FetchedFeed (or to the reader's result, beside the
// caller's document) and the rest of the run uses it through references and
// pointers, never longer than the feed. So Item is move-only: a copy cannot
// be made by accident, and moving it (sorting, or moving the whole feed,
// whose buffers stay where they are) keeps what it points to valid. Whatever
// must outlive the feed is taken out as owned text (the article, the
// identities stored of the items), never as an Item.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"

namespace feeds {

// Where an item's body (Item::description) comes from: the description
// (RSS description, Atom summary, JSON Feed summary), or the full content
// when the item has one (RSS content:encoded, Atom content, JSON Feed
// content_html, else content_text as plain text), else the description.
enum class BodySource { kDescription, kContent };

// How an item's deferred body (Item::descriptionMarkup) is decoded: XML
// element content, the contents of a JSON string, or the contents of a JSON
// string that hold plain text (JSON Feed content_text), which becomes HTML.
enum class MarkupForm : unsigned char { kXml, kJsonString, kJsonPlainText };

// A file the item carries (a podcast's audio, a video): RSS enclosure, Atom
// link rel="enclosure", JSON Feed attachment.
struct Enclosure {
  std::string url;
  std::string type;         // its media type ("audio/mpeg"); "" when not given
  std::int64_t length = 0;  // its size in bytes; 0 when not given
};

struct Item {
  Item() = default;
  Item(Item&&) = default;
  Item& operator=(Item&&) = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  std::string title, link, guid;
  std::string description;  // the body, from the source the reader was asked for
  std::string published;                     // publication text as the feed writes it
  std::optional<base::Time> publishedTime;   // absent when none/unreadable
  // Set instead of `description` when the reader was asked to defer it
  // (parseFeed does for RSS, Atom and JSON Feed): the body as it stands in the
  // document, which must outlive the item, in the form `markupForm` says.
  // describe() gives the text.
  std::string_view descriptionMarkup;
  MarkupForm markupForm = MarkupForm::kXml;
  // kXml: when not empty, the links of the decoded HTML are resolved
  // against it (an Atom xml:base).
  std::string descriptionBase;
  // When not empty (FeedOptions::resolveLinks), describe() resolves the
  // relative links of the body against it: the address the feed was fetched
  // from, which the fetched feed holds.
  std::string_view linkBase;
  // The item's language tag ("de-DE"), else the feed's; "" when neither
  // says (RSS language or dc:language, Atom xml:lang, JSON Feed language).
  std::string language;
  std::vector<Enclosure> enclosures;  // in document order
};

// The item's description: `description`, or the decoding of its deferred
// markup (then held in `scratch`).
std::string_view describe(const Item& item, std::string& scratch);

}  // namespace feeds
