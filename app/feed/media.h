// Media RSS (media:group, media:description) in RSS items and Atom entries.
//
// Video feeds (YouTube) keep an entry's text only in
// media:group/media:description. readMediaDescription, called right after the
// start tag of a media:group or a media:description, reads through that
// element's end and gives the text of the description (the first one in a
// group) as HTML: with type="html" as it stands, otherwise plain text made
// HTML (plainTextAsHtml); "" when there is none. The readers take it as the
// body only when the item has no other.
//
// Thread-safe (works on the caller's tokenizer only).
#pragma once

#include <string>

#include "app/xml/xml.h"
#include "base/result.h"

namespace feeds {

inline constexpr std::string_view kMediaRssNs = "http://search.yahoo.com/mrss/";

// Whether the current start element is a media:group or media:description.
bool isMediaBody(const xml::XmlTokenizer& t);

base::Result<std::string> readMediaDescription(xml::XmlTokenizer& t);

}  // namespace feeds
