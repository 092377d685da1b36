#include "app/feed/atom_html.h"

#include <array>

#include "app/feed/url.h"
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

std::string resolveHtmlUrls(std::string_view markup, std::string_view base) {
  if (base.empty()) return std::string(markup);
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
                                if (name == a) {
                                  replacement = resolveUrl(base, value);
                                  return true;
                                }
                              }
                              return false;
                            });
  }
  return out;
}

}  // namespace feeds
