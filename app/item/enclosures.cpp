/*
 * Formats sizes in decimal units and appends one line per distinct url to an item's text, adding
 * type and size when given. Repeats are found by scanning earlier entries.
 */
#include "app/item/enclosures.h"

#include <fmt/format.h>

#include "base/count.h"
#include "base/one_line.h"

namespace app {

std::string enclosureSize(std::int64_t bytes) {
  if (bytes < 1000) return base::countOf(bytes, "byte");
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double v = static_cast<double>(bytes) / 1000.0;
  std::size_t u = 0;
  // 999.96 KB is shown as 1.0 MB, not as 1000.0 KB.
  while (v >= 999.5 && u + 1 < std::size(kUnits)) {
    v /= 1000.0;
    ++u;
  }
  // 9.96 would print as 10.0, so from 9.95 up no decimal is shown.
  if (v < 9.95) return fmt::format("{:.1f} {}", v, kUnits[u]);
  return fmt::format("{:.0f} {}", v, kUnits[u]);
}

void appendEnclosureLines(std::string& text, std::span<const feeds::Enclosure> enclosures) {
  bool first = true;
  for (std::size_t i = 0; i < enclosures.size(); ++i) {
    const feeds::Enclosure& e = enclosures[i];
    bool seen = false;
    for (std::size_t k = 0; k < i && !seen; ++k) seen = enclosures[k].url == e.url;
    if (seen) continue;
    if (first) {
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      if (!text.empty()) text += "\n\n";
      first = false;
    } else {
      text += '\n';
    }
    // Feed text: one line each, whatever the feed put into it.
    text += "Enclosure: ";
    base::appendOneLine(text, e.url);
    const bool type = !e.type.empty(), size = e.length > 0;
    if (type || size) {
      text += " (";
      if (type) base::appendOneLine(text, e.type);
      if (type && size) text += ", ";
      if (size) text += enclosureSize(e.length);
      text += ')';
    }
  }
}

}  // namespace app
