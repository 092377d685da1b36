/*
 * Reads the Media RSS description that an item's body can fall back on. A lone media:description
 * is converted at once; for a media:group, readMediaDescription walks the children on the caller's
 * tokenizer, converts only the first media:description and skips every other child element whole.
 */
#include "app/feed/media.h"

#include "app/feed/text.h"
#include "app/feed/xml_names.h"
#include "base/ascii.h"

namespace feeds {

namespace {

// The type attribute must be read before skipElement moves the tokenizer past the start tag;
// "html" in any case keeps the extracted text as it is, and anything else is escaped as plain
// text.
base::Result<std::string> description(xml::XmlTokenizer& t) {
  const bool html = base::equalsIgnoreAsciiCase(xml::decodeXmlText(t.attr("type").value_or("")), "html");
  auto inner = t.skipElement();
  if (!inner) return inner.error();
  std::string text = extractText(*inner);
  return html ? text : plainTextAsHtml(text);
}

}  // namespace

bool isMediaBody(const xml::XmlTokenizer& t) {
  return elementPrefix(t) == "media" && (t.localIs("group") || t.localIs("description"));
}

base::Result<std::string> readMediaDescription(xml::XmlTokenizer& t) {
  if (t.localIs("description")) return description(t);
  std::string found;
  bool have = false;
  const std::size_t depth = t.depth();
  for (;;) {
    auto k = t.next();
    if (!k) return k.error();
    if (*k == xml::XmlTokenizer::kEof) break;
    // The group ends at the first end tag that drops below its start tag's depth, so the end tags
    // of its children do not stop the walk.
    if (*k == xml::XmlTokenizer::kEnd && t.depth() < depth) break;
    if (*k != xml::XmlTokenizer::kStart) continue;
    if (!have && elementPrefix(t) == "media" && t.localIs("description")) {
      auto d = description(t);
      if (!d) return d.error();
      found = std::move(*d);
      have = true;
      continue;
    }
    auto s = t.skipElement();
    if (!s) return s.error();
  }
  return found;
}

}  // namespace feeds
