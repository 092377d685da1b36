/*
 * Loads and saves the seen file used with "new_items: unseen" as identities with the time each was
 * last found. Loading accepts lines with and without a time and marks the list complete once any
 * line has a tab. Saving always writes identity, tab and time, so a file it writes reads back as
 * complete.
 */
#include "app/state/seen_ids.h"

#include <cerrno>
#include <charconv>

#include <fmt/format.h>

#include "base/file.h"

namespace app {

base::Result<SeenIds> loadSeenIds(const std::string& path) {
  SeenIds out;
  auto data = base::readSmallFile(path, kMaxSeenIdsFileBytes);
  if (!data) {
    if (data.error().sysErrno() == ENOENT) return out;
    return data.error();
  }
  std::string_view text = *data;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    SeenId s;
    const std::size_t tab = line.find('\t');
    if (tab != std::string_view::npos) {
      std::string_view when = line.substr(tab + 1);
      std::int64_t t = -1;
      auto [end, ec] = std::from_chars(when.data(), when.data() + when.size(), t);
      // A time is kept only when everything after the tab is a non-negative integer; "12x" or "-5"
      // leave -1.
      if (ec == std::errc() && end == when.data() + when.size() && t >= 0) s.lastFound = t;
      line = line.substr(0, tab);
      out.complete = true;
    }
    // A line starting with a tab is dropped for its empty identity, yet it has already marked the
    // file complete.
    if (line.empty()) continue;
    s.id = line;
    out.ids.push_back(std::move(s));
  }
  // An empty file was written for a feed without items: only this choice
  // writes one (a file of undated items alone always names some).
  if (out.ids.empty()) out.complete = true;
  return out;
}

base::Status saveSeenIds(const std::string& path, const std::vector<SeenId>& ids) {
  std::string text;
  text.reserve(ids.size() * 64);
  for (const SeenId& s : ids) {
    text += s.id;
    text += '\t';
    // An unknown time (-1) is written as 0, so it reads back as 0, not as unknown.
    fmt::format_to(std::back_inserter(text), "{}", s.lastFound < 0 ? 0 : s.lastFound);
    text += '\n';
  }
  return base::replaceFile(path, text);
}

}  // namespace app
