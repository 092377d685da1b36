/*
 * Maps an element's namespace URI to a fixed prefix, so readers can test "dc" or "media" whatever
 * prefix the feed binds.
 */
#include "app/feed/xml_names.h"

#include "app/feed/media.h"

namespace feeds {
namespace {

struct Known {
  std::string_view uri, prefix;
};

constexpr Known kKnown[] = {
    {kDublinCoreNs, "dc"},
    {"http://purl.org/rss/1.0/modules/content/", "content"},
    {"http://www.w3.org/1999/02/22-rdf-syntax-ns#", "rdf"},
    {"http://purl.org/rss/1.0/", "rss"},
    {"http://my.netscape.com/rdf/simple/0.9/", "rss"},
    {"http://www.w3.org/2005/Atom", "atom"},
    {"http://purl.org/atom/ns#", "atom"},
    {kMediaRssNs, "media"},
};

}  // namespace

// Falls back to the prefix as written when it binds no namespace or one missing from kKnown; two
// RSS and two Atom URIs share a prefix.
std::string_view elementPrefix(const xml::XmlTokenizer& t) {
  std::string_view uri = t.namespaceOf(t.prefix());
  if (!uri.empty())
    for (const Known& k : kKnown)
      if (k.uri == uri) return k.prefix;
  return t.prefix();
}

}  // namespace feeds
