/*
 * Finds the feed links in an HTML page's head. The head is cut out, repaired with sanitizeUtf8
 * when it is not valid UTF-8, and parsed. A depth-first walk then visits the nodes in document
 * order: the first base with a non-blank href sets the base for the links after it, and matching
 * link elements are collected until kMaxPageFeeds distinct ones are found.
 */
#include "app/feed/page_feeds.h"

#include <algorithm>
#include <array>

#include "app/xml/encoding.h"
#include "app/net/url.h"
#include "app/html/html_dom.h"

namespace feeds {
namespace {

constexpr std::array<std::string_view, 4> kFeedTypes = {"application/rss+xml", "application/atom+xml",
                                                        "application/rdf+xml", "application/feed+json"};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Splits the lowercased list on HTML white space and compares whole tokens, so "Alternate
// stylesheet" matches "alternate" but "alternates" does not; `token` must already be lowercase.
bool hasToken(std::string_view list, std::string_view token) {
  std::string lower = lowerAscii(list);
  std::string_view rest = lower;
  while (!rest.empty()) {
    while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !isSpace(rest[end])) ++end;
    if (rest.substr(0, end) == token) return true;
    rest.remove_prefix(end);
  }
  return false;
}

bool isFeedType(std::string_view type) {
  // Parameters after ';' are dropped before the comparison, so "application/rss+xml;
  // charset=utf-8" counts as RSS.
  std::string t = lowerAscii(trim(type.substr(0, type.find(';'))));
  return std::find(kFeedTypes.begin(), kFeedTypes.end(), t) != kFeedTypes.end();
}

// The head of the page: up to and with its "</head>", else the first
// kPageHeadBytes.
std::string_view head(std::string_view body) {
  std::string_view window = body.substr(0, kPageHeadBytes);
  std::string lower = lowerAscii(window);
  // The search runs on a lowercased copy of the window, so "</HEAD>" is found too; the slice ends
  // just before that tag.
  std::size_t end = lower.find("</head");
  return end == std::string::npos ? window : window.substr(0, end);
}

}  // namespace

std::vector<std::string> pageFeedLinks(std::string_view body, std::string_view pageUrl) {
  std::vector<std::string> out;
  std::string_view part = head(body);
  std::string clean;
  if (!xml::validUtf8(part)) {
    clean = xml::sanitizeUtf8(part);
    part = clean;
  }
  auto doc = html::Document::parse(part);
  if (!doc) return out;
  std::string base(pageUrl);
  // Document order: a depth-first walk.
  std::vector<html::Node> stack{doc->document()};
  bool baseSeen = false;
  while (!stack.empty() && out.size() < kMaxPageFeeds) {
    html::Node n = stack.back();
    stack.pop_back();
    // Children are pushed last first, so the first child is popped next and the walk stays in
    // document order.
    for (html::Node c = n.lastChild(); c; c = c.prev()) stack.push_back(c);
    if (n.is(MyHTML_TAG_BASE) && !baseSeen) {
      if (auto href = n.attr("href"); href && !trim(*href).empty()) {
        base = net::resolveReference(pageUrl, trim(*href));
        baseSeen = true;
      }
      continue;
    }
    if (!n.is(MyHTML_TAG_LINK)) continue;
    auto rel = n.attr("rel");
    auto type = n.attr("type");
    auto href = n.attr("href");
    if (!rel || !type || !href || !hasToken(*rel, "alternate") || !isFeedType(*type)) continue;
    std::string_view h = trim(*href);
    if (h.empty()) continue;
    // Absolute hrefs are kept as written; relative ones resolve against `base`, which is pageUrl
    // until a base element replaces it.
    std::string link = net::isRelativeReference(h) ? net::resolveReference(base, h) : std::string(h);
    if (std::find(out.begin(), out.end(), link) == out.end()) out.push_back(std::move(link));
  }
  return out;
}

}  // namespace feeds
