/*
 * Turns the inner markup of feed elements into text or HTML. extractText trims the markup and then
 * either strips CDATA or decodes entities. describe builds an item's body when it is needed: it
 * decodes deferred markup by its form into the caller's scratch string and resolves URLs against
 * the item's bases.
 */
#include "app/feed/text.h"

#include "app/feed/atom_html.h"
#include "app/xml/charref.h"
#include "app/feed/item.h"
#include "app/feed/json_strings.h"
#include "base/utf8.h"

namespace feeds {
namespace {

constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";

}  // namespace

std::string stripCData(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t cur = 0;
  // Each pass copies one section's contents verbatim and drops the text between sections. An
  // unterminated section stops the loop, and everything from cur, its "<![CDATA[" included, goes
  // to appendEntityRuns.
  while (cur < s.size()) {
    std::size_t start = s.find(kCDataOpen, cur);
    if (start == std::string_view::npos) break;
    std::size_t end = s.find(kCDataClose, start);
    if (end == std::string_view::npos) break;
    out.append(s.substr(start + kCDataOpen.size(), end - start - kCDataOpen.size()));
    cur = end + kCDataClose.size();
  }
  if (cur < s.size()) xml::appendEntityRuns(out, s.substr(cur));
  return out;
}

std::string extractText(std::string_view inner) {
  std::string_view t = base::utf8::trimWhiteSpace(inner);
  if (t.find(kCDataOpen) != std::string_view::npos) return stripCData(t);
  return xml::decodeEntityRuns(t);
}

std::string plainTextAsHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r':
        // CR LF is one break: i skips the LF, then the fallthrough emits a single <br>.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        [[fallthrough]];
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
  return out;
}

// The returned view points into item or into scratch, so it is valid only while both live and
// scratch is not reused; a body without markup and without a linkBase is returned with no copy.
std::string_view describe(const Item& item, std::string& scratch) {
  if (item.descriptionMarkup.empty()) {
    if (item.linkBase.empty()) return item.description;
    scratch = resolveHtmlUrlsAgainstDocument(item.description, item.linkBase);
    return scratch;
  }
  switch (item.markupForm) {
    case MarkupForm::kXml:
      scratch = extractText(item.descriptionMarkup);
      if (!item.descriptionBase.empty()) scratch = resolveHtmlUrls(scratch, item.descriptionBase);
      break;
    case MarkupForm::kJsonString: scratch = decodeJsonString(item.descriptionMarkup); break;
    case MarkupForm::kJsonPlainText: scratch = plainTextAsHtml(decodeJsonString(item.descriptionMarkup)); break;
  }
  if (!item.linkBase.empty()) scratch = resolveHtmlUrlsAgainstDocument(scratch, item.linkBase);
  return scratch;
}

std::int64_t enclosureLength(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  // At most 18 digits keeps n below 10^18, so the multiplication cannot overflow int64; "-5" or
  // "1e3" gives 0 at the first non-digit.
  if (s.empty() || s.size() > 18) return 0;
  std::int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace feeds
