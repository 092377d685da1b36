#include "app/state/seen_file.h"

#include <cerrno>
#include <charconv>

#include <fmt/format.h>

#include "base/file.h"

namespace app {

namespace {

constexpr std::string_view kEveryItemLine = "# quorvane seen items 2: every item";
constexpr std::string_view kByDateLine = "# quorvane seen items 2: by date";

// Calls `line` with each line of `text` that is not empty, without its end.
template <class F>
void eachLine(std::string_view text, F&& line) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view l = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (!l.empty()) line(l);
  }
}

// The text before the first tab of `rest` (all of it without one); `rest`
// keeps what follows the tab. `tab` tells whether there was one.
std::string_view field(std::string_view& rest, bool& tab) {
  const std::size_t at = rest.find('\t');
  tab = at != std::string_view::npos;
  std::string_view f = rest.substr(0, at);
  rest.remove_prefix(tab ? at + 1 : rest.size());
  return f;
}

}  // namespace

base::Result<SeenFile> loadSeenFile(const std::string& path) {
  SeenFile out;
  auto data = base::readSmallFile(path, kMaxSeenFileBytes);
  if (!data) {
    if (data.error().sysErrno() == ENOENT) return out;
    return data.error();
  }
  out.exists = true;
  std::string_view text = *data;
  bool headed = false, anyTab = false, first = true;
  eachLine(text, [&](std::string_view line) {
    if (first) {
      first = false;
      if (line == kEveryItemLine || line == kByDateLine) {
        headed = true;
        out.cover = line == kEveryItemLine ? SeenCover::kEveryItem : SeenCover::kByDate;
        return;
      }
    }
    bool tab = false;
    SeenEntry e;
    const std::string_view id = field(line, tab);
    if (tab) {
      anyTab = true;
      const std::string_view when = field(line, tab);
      std::int64_t t = -1;
      auto [end, ec] = std::from_chars(when.data(), when.data() + when.size(), t);
      if (ec == std::errc() && end == when.data() + when.size() && t >= 0) e.lastFound = t;
      if (tab) e.link = field(line, tab);
    }
    if (id.empty()) return;
    e.id = id;
    out.entries.push_back(std::move(e));
  });
  // Before the first line named the cover: lines with a time were written
  // for every item, lines without one for undated items alone.
  if (!headed) out.cover = anyTab || out.entries.empty() ? SeenCover::kEveryItem : SeenCover::kByDate;
  return out;
}

base::Status saveSeenFile(const std::string& path, const SeenFile& file) {
  std::string text;
  text.reserve(64 + file.entries.size() * 80);
  text += file.cover == SeenCover::kEveryItem ? kEveryItemLine : kByDateLine;
  text += '\n';
  for (const SeenEntry& e : file.entries) {
    text += e.id;
    text += '\t';
    fmt::format_to(std::back_inserter(text), "{}", e.lastFound < 0 ? 0 : e.lastFound);
    if (!e.link.empty()) {
      text += '\t';
      text += e.link;
    }
    text += '\n';
  }
  return base::replaceFile(path, text);
}

base::Result<std::size_t> countSeen(const std::string& path) {
  auto file = loadSeenFile(path);
  if (!file) return file.error();
  return file->entries.size();
}

}  // namespace app
