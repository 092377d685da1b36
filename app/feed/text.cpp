#include "app/feed/text.h"

#include "app/feed/charref.h"
#include "app/feed/item.h"
#include "base/utf8.h"

namespace feeds {
namespace {

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";

}  // namespace

std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    unsigned char c = s.front();
    if (c < 0x80) {
      if (!isUnicodeSpace(c)) break;
      s.remove_prefix(1);
      continue;
    }
    auto r = base::utf8::decode(s, 0);
    if (r.cp == base::utf8::kInvalid || !isUnicodeSpace(r.cp)) break;
    s.remove_prefix(r.len);
  }
  while (!s.empty()) {
    unsigned char c = s.back();
    if (c < 0x80) {
      if (!isUnicodeSpace(c)) break;
      s.remove_suffix(1);
      continue;
    }
    // Find the start of the last code point (at most 4 bytes back).
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    auto r = base::utf8::decode(s, start);
    if (r.cp == base::utf8::kInvalid || start + r.len != s.size() || !isUnicodeSpace(r.cp)) break;
    s.remove_suffix(r.len);
  }
  return s;
}

std::string stripCData(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t cur = 0;
  while (cur < s.size()) {
    std::size_t start = s.find(kCDataOpen, cur);
    if (start == std::string_view::npos) break;
    std::size_t end = s.find(kCDataClose, start);
    if (end == std::string_view::npos) break;
    out.append(s.substr(start + kCDataOpen.size(), end - start - kCDataOpen.size()));
    cur = end + kCDataClose.size();
  }
  if (cur < s.size()) appendEntityRuns(out, s.substr(cur));
  return out;
}

std::string extractText(std::string_view inner) {
  std::string_view t = trimSpace(inner);
  if (t.find(kCDataOpen) != std::string_view::npos) return stripCData(t);
  return decodeEntityRuns(t);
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
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        [[fallthrough]];
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
  return out;
}

std::string_view describe(const Item& item, std::string& scratch) {
  if (item.descriptionMarkup.empty()) return item.description;
  scratch = extractText(item.descriptionMarkup);
  return scratch;
}

}  // namespace feeds
