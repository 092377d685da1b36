// Format detection of a fetched body.
#include <nlohmann/json.hpp>

#include "app/xml/encoding.h"
#include "app/feed/readers_internal.h"
#include "app/xml/xml.h"

namespace feeds {
namespace {

// Bytes allowed before the first significant character: NUL, white space, and the bytes of UTF-8
// and UTF-16 byte order marks, so "\xFF\xFE<\0" still starts with '<'.
bool skippable(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ':
    case 0xBB: case 0xBF: case 0xEF: case 0xFE: case 0xFF:
      return true;
    default:
      return false;
  }
}

// Equals body.size() when every byte is skippable, including on empty input.
std::size_t firstSignificant(std::string_view body) {
  std::size_t i = 0;
  while (i < body.size() && skippable(static_cast<unsigned char>(body[i]))) ++i;
  return i;
}

}  // namespace

// Only the first start element decides: local name rss or rdf, feed, or else none; a tokenizer
// error also gives kNone.
FeedType xmlFeedType(std::string_view document) {
  xml::XmlTokenizer t(document);
  for (;;) {
    auto k = t.next();
    if (!k || *k == xml::XmlTokenizer::kEof) return FeedType::kNone;
    if (*k != xml::XmlTokenizer::kStart) continue;
    if (t.localIs("rss") || t.localIs("rdf")) return FeedType::kRss;
    if (t.localIs("feed")) return FeedType::kAtom;
    return FeedType::kNone;
  }
}

bool looksLikeXml(std::string_view body) {
  std::size_t i = firstSignificant(body);
  return i < body.size() && body[i] == '<';
}

bool looksLikeJson(std::string_view body) {
  std::size_t i = firstSignificant(body);
  return i < body.size() && body[i] == '{';
}

// Invalid UTF-8 is sanitized first, so only the JSON syntax decides whether the whole body is
// accepted.
bool jsonFeedValid(std::string_view body) {
  std::size_t i = firstSignificant(body);
  if (i >= body.size() || body[i] != '{') return false;
  std::string_view rest = body.substr(i);
  std::string sanitized;
  if (!xml::validUtf8(rest)) {
    sanitized = xml::sanitizeUtf8(rest);
    rest = sanitized;
  }
  try {
    return nlohmann::json::accept(rest.begin(), rest.end());
  } catch (const std::exception&) {
    return false;
  }
}

FeedType detectFeedType(std::string_view body) {
  std::size_t i = firstSignificant(body);
  if (i >= body.size()) return FeedType::kNone;
  // The whole body goes to decodeXml, byte order mark included, not only the part from i.
  if (body[i] == '<') {
    auto doc = xml::decodeXml(body);
    return doc ? xmlFeedType(doc->text()) : FeedType::kNone;
  }
  // Anything not starting with '<' must be a complete JSON object, so "[1]" gives kNone.
  return jsonFeedValid(body) ? FeedType::kJson : FeedType::kNone;
}

}  // namespace feeds
