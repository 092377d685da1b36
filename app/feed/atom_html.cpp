#include "app/feed/atom_html.h"

#include <array>

#include "app/net/url.h"
#include "app/html/html_dom.h"
#include "app/html/html_pieces.h"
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

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool startsWithTag(std::string_view s, std::string_view name) {
  if (s.size() <= name.size() || !s.starts_with('<')) return false;
  for (std::size_t i = 0; i < name.size() - 1; ++i)
    if ((s[i + 1] | 0x20) != name[i + 1]) return false;
  char after = s[name.size()];
  return isSpace(after) || after == '>' || after == '/';
}

// unwrapDiv without a parse, for markup too long to parse whole: markup that
// begins with a div start tag and ends with a div end tag (blanks around
// them aside) gives what stands between them, else `markup` unchanged.
std::string unwrapDivText(std::string_view markup) {
  std::string_view s = markup;
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  if (!startsWithTag(s, "<div") || !s.ends_with('>')) return std::string(markup);
  // The end of the start tag: the first '>' outside quoted attribute values.
  std::size_t open = 4;
  for (char quote = 0; open < s.size(); ++open) {
    char c = s[open];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  // The end tag: "</div" and blanks before the final '>'.
  std::size_t close = s.size() - 1;
  while (close > 0 && isSpace(s[close - 1])) --close;
  if (close < 5 || open >= close - 5) return std::string(markup);
  std::string_view tail = s.substr(close - 5, 5);
  if (tail[0] != '<' || tail[1] != '/' || (tail[2] | 0x20) != 'd' || (tail[3] | 0x20) != 'i' ||
      (tail[4] | 0x20) != 'v')
    return std::string(markup);
  return std::string(s.substr(open + 1, close - 5 - open - 1));
}

}  // namespace

std::string unwrapDiv(std::string_view markup) {
  if (markup.size() > html::kPieceBytes) return unwrapDivText(markup);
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

namespace {

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Could `markup` hold a URL attribute whose value is a relative reference?
// Errs towards yes: every occurrence of a URL attribute's name followed by
// '=' counts unless its value plainly starts with a scheme or is empty.
bool mayHoldRelativeUrl(std::string_view markup) {
  for (std::size_t eq = markup.find('='); eq != std::string_view::npos; eq = markup.find('=', eq + 1)) {
    std::size_t nameEnd = eq;
    while (nameEnd > 0 && isSpace(markup[nameEnd - 1])) --nameEnd;
    std::size_t nameStart = nameEnd;
    while (nameStart > 0 && isAsciiAlpha(markup[nameStart - 1])) --nameStart;
    std::string name(markup.substr(nameStart, nameEnd - nameStart));
    for (char& c : name) c = static_cast<char>(c | 0x20);
    bool urlAttribute = false;
    for (std::string_view a : kUrlAttributes) urlAttribute = urlAttribute || name == a;
    if (!urlAttribute) continue;
    std::size_t v = eq + 1;
    while (v < markup.size() && isSpace(markup[v])) ++v;
    char quote = 0;
    if (v < markup.size() && (markup[v] == '"' || markup[v] == '\'')) quote = markup[v++];
    while (v < markup.size() && isSpace(markup[v])) ++v;
    if (v >= markup.size()) return true;
    if (quote && markup[v] == quote) continue;  // empty
    if (!isAsciiAlpha(markup[v])) return true;
    std::size_t s = v + 1;
    while (s < markup.size() && (isAsciiAlpha(markup[s]) || (markup[s] >= '0' && markup[s] <= '9') ||
                                 markup[s] == '+' || markup[s] == '-' || markup[s] == '.'))
      ++s;
    if (s >= markup.size() || markup[s] != ':') return true;
  }
  return false;
}

// Resolves, in each element, the first URL attribute's value with `resolve`.
template <typename Resolve>
std::string rewriteUrls(std::string_view markup, Resolve resolve) {
  std::string out;
  out.reserve(markup.size() + markup.size() / 8);
  // Long markup a piece at a time, each parsed on its own.
  for (std::string_view rest = markup; !rest.empty();) {
    std::string_view piece = rest.substr(0, html::pieceEnd(rest));
    rest.remove_prefix(piece.size());
    auto doc = parseBodyFragment(piece);
    if (!doc) {
      out.append(piece);
      continue;
    }
    html::serializeChildren(doc->tree(), doc->root().raw(), out,
                            [&](std::string_view name, std::string_view value, std::string& replacement) {
                              for (std::string_view a : kUrlAttributes) {
                                if (name == a) return resolve(value, replacement);
                              }
                              return false;
                            });
  }
  return out;
}

}  // namespace

std::string resolveHtmlUrls(std::string_view markup, std::string_view base) {
  if (base.empty()) return std::string(markup);
  return rewriteUrls(markup, [&](std::string_view value, std::string& replacement) {
    replacement = net::resolveUrl(base, value);
    return true;
  });
}

std::string resolveHtmlUrlsAgainstDocument(std::string_view markup, std::string_view base) {
  if (base.empty() || !mayHoldRelativeUrl(markup)) return std::string(markup);
  return rewriteUrls(markup, [&](std::string_view value, std::string& replacement) {
    std::string_view v = value;
    while (!v.empty() && isSpace(v.front())) v.remove_prefix(1);
    while (!v.empty() && isSpace(v.back())) v.remove_suffix(1);
    // Only the first URL attribute of an element counts, relative or not.
    replacement = v.empty() || !net::isRelativeReference(v) ? std::string(value) : net::resolveReference(base, v);
    return true;
  });
}

namespace {

// Elements whose start and end part the words around them in a line.
bool partsWords(const html::Node& n) {
  switch (n.tag()) {
    case MyHTML_TAG_BR: case MyHTML_TAG_P: case MyHTML_TAG_DIV: case MyHTML_TAG_LI: case MyHTML_TAG_UL:
    case MyHTML_TAG_OL: case MyHTML_TAG_DL: case MyHTML_TAG_DT: case MyHTML_TAG_DD: case MyHTML_TAG_TABLE:
    case MyHTML_TAG_TR: case MyHTML_TAG_TD: case MyHTML_TAG_TH: case MyHTML_TAG_H1: case MyHTML_TAG_H2:
    case MyHTML_TAG_H3: case MyHTML_TAG_H4: case MyHTML_TAG_H5: case MyHTML_TAG_H6: case MyHTML_TAG_BLOCKQUOTE:
    case MyHTML_TAG_PRE: case MyHTML_TAG_HR: case MyHTML_TAG_SECTION: case MyHTML_TAG_ARTICLE:
    case MyHTML_TAG_HEADER: case MyHTML_TAG_FOOTER: case MyHTML_TAG_FIGURE: case MyHTML_TAG_FIGCAPTION:
      return true;
    default: return false;
  }
}

bool leftOut(const html::Node& n) {
  return n.is(MyHTML_TAG_SCRIPT) || n.is(MyHTML_TAG_STYLE) || n.is(MyHTML_TAG_TEMPLATE) || n.isComment();
}

// Appends `text` to `out` with runs of white space as one blank.
void appendCollapsed(std::string& out, std::string_view text) {
  for (char c : text) {
    if (isSpace(c) || c == '\v') {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

std::string htmlTextLine(std::string_view markup) {
  std::string out;
  for (std::string_view rest = markup; !rest.empty();) {
    std::string_view piece = rest.substr(0, html::pieceEnd(rest));
    rest.remove_prefix(piece.size());
    auto doc = parseBodyFragment(piece);
    if (!doc) {
      appendCollapsed(out, piece);
      continue;
    }
    // Depth first, without recursion (the tree may be deep).
    const html::Node root = doc->root();
    html::Node n = root.firstChild();
    while (n) {
      if (n.isText()) appendCollapsed(out, n.text());
      else if (n.isElement() && partsWords(n)) appendCollapsed(out, " ");
      if (n.isElement() && !leftOut(n) && n.firstChild()) {
        n = n.firstChild();
        continue;
      }
      while (n && n != root && !n.next()) {
        n = n.parent();
        if (n && n != root && partsWords(n)) appendCollapsed(out, " ");
      }
      if (!n || n == root) break;
      n = n.next();
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (!out.empty() && out.front() == ' ') out.erase(0, 1);
  return out;
}

}  // namespace feeds
