#include "app/feed/atom_html.h"

#include <array>

#include "app/feed/url.h"
#include "app/html/html_dom.h"
#include "app/html/html_serialize.h"

namespace feeds {
namespace {

constexpr std::array<std::string_view, 12> kUrlAttributes = {
    "action", "background", "cite", "codebase", "data", "href",
    "poster", "profile", "scheme", "src", "uri", "usemap"};

// The markup parsed as the content of a body element (through the shared
// parser wrapper, with its depth cap and NUL removal).
base::Result<html::Document> parseBodyFragment(std::string_view markup) {
  return html::Document::parseFragment(markup, MyHTML_TAG_BODY);
}

}  // namespace

std::string unwrapDiv(std::string_view markup) {
  auto doc = parseBodyFragment(markup);
  if (!doc) return std::string(markup);
  html::Node only;
  int elements = 0;
  for (html::Node n = doc->root().firstChild(); n; n = n.next()) {
    if (!n.isElement()) continue;
    ++elements;
    only = n;
  }
  if (elements != 1 || !only.is(MyHTML_TAG_DIV)) return std::string(markup);
  std::string out;
  out.reserve(markup.size());
  html::serializeChildren(doc->tree(), only.raw(), out);
  return out;
}

std::string resolveHtmlUrls(std::string_view markup, std::string_view base) {
  if (base.empty()) return std::string(markup);
  auto doc = parseBodyFragment(markup);
  if (!doc) return std::string(markup);
  std::string out;
  out.reserve(markup.size() + markup.size() / 8);
  html::serializeChildren(doc->tree(), doc->root().raw(), out,
                          [&](std::string_view name, std::string_view value, std::string& replacement) {
                            for (std::string_view a : kUrlAttributes) {
                              if (name == a) {
                                replacement = resolveUrl(base, value);
                                return true;
                              }
                            }
                            return false;
                          });
  return out;
}

}  // namespace feeds
