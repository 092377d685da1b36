// Namespaces of feed XML, internal to the RSS and Atom readers.
//
// elementPrefix gives the prefix by which the current start element of `t`
// is known: the customary prefix of a well-known namespace (Dublin Core
// "dc", RSS content module "content", RDF "rdf", RSS 0.90/1.0 "rss", Atom
// "atom", Media RSS "media") whatever the document calls it, else the prefix as written ("" in
// no namespace or an unknown default namespace).
#pragma once

#include <string_view>

#include "app/xml/xml.h"

namespace feeds {

inline constexpr std::string_view kDublinCoreNs = "http://purl.org/dc/elements/1.1/";

std::string_view elementPrefix(const xml::XmlTokenizer& t);

// An element that never supplies a field itself (prefix other than "",
// "rss", "rdf", "content").
inline bool isExtensionPrefix(std::string_view p) {
  return !(p.empty() || p == "rss" || p == "rdf" || p == "content");
}

}  // namespace feeds
