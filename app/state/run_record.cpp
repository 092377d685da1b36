/*
 * Reads and writes a feed's .posted and .failure records as fixed numbers of lines. readLines
 * splits a file into its first N lines, timeOn parses one line as the timestamp file's time and
 * tags errors with the path and line number, and textLine makes a subject or error one clipped
 * line before it is saved. A missing file loads as an empty optional rather than an error.
 * stateFiles builds every state path from the timestamp file's path.
 */
#include "app/state/run_record.h"

#include <cerrno>
#include <string_view>

#include <fmt/format.h>

#include "app/dates/dates.h"
#include "app/state/http_state.h"
#include "app/state/timestamp.h"
#include "app/state/undated.h"
#include "base/file.h"
#include "base/one_line.h"

namespace app {
namespace {

// The lines of a record file; none when it is missing.
base::Result<std::optional<std::vector<std::string_view>>> readLines(const std::string& path, std::string& data,
                                                                     std::size_t count) {
  auto read = base::readSmallFile(path, kMaxRecordBytes);
  if (!read) {
    // Only a read failing with ENOENT means there is no record; any other read error is passed up.
    if (read.error().sysErrno() == ENOENT) return std::optional<std::vector<std::string_view>>();
    return read.error();
  }
  // The returned views point into `data`, which is why the caller owns it and must keep it alive
  // while it uses the lines.
  data = std::move(*read);
  std::vector<std::string_view> lines;
  std::string_view rest = data;
  // Lines beyond `count` are ignored, and a last line without a line feed still counts: "a\nb"
  // with count 2 yields "a" and "b".
  while (!rest.empty() && lines.size() < count) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // When no line feed is left, the rest is consumed, so the loop ends after this line.
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }
  // An empty file, or two lines where a .posted record needs three, is an error rather than a
  // missing record.
  if (lines.size() < count)
    return base::Error(fmt::format("read {}: {} lines expected, {} found", path, count, lines.size()));
  return std::optional<std::vector<std::string_view>>(std::move(lines));
}

base::Result<base::Time> timeOn(const std::string& path, std::string_view line, int n) {
  auto t = dates::parseRfc1123Z(line);
  if (!t) return base::Error(fmt::format("read {}: line {}: {}", path, n, t.error().message()));
  return t;
}

std::string textLine(std::string_view text) { return base::oneLine(base::clipText(text, kMaxRecordTextChars)); }

}  // namespace

base::Result<std::optional<LastPosted>> loadLastPosted(const std::string& path) {
  std::string data;
  auto lines = readLines(path, data, 3);
  if (!lines) return lines.error();
  // Missing file: no record, not an error.
  if (!*lines) return std::optional<LastPosted>();
  auto postedAt = timeOn(path, (**lines)[0], 1);
  if (!postedAt) return postedAt.error();
  auto date = timeOn(path, (**lines)[1], 2);
  if (!date) return date.error();
  // The subject line is taken as it stands and may be empty.
  return std::optional<LastPosted>(LastPosted{*postedAt, *date, std::string((**lines)[2])});
}

base::Result<std::optional<LastFailure>> loadLastFailure(const std::string& path) {
  std::string data;
  auto lines = readLines(path, data, 2);
  if (!lines) return lines.error();
  if (!*lines) return std::optional<LastFailure>();
  auto at = timeOn(path, (**lines)[0], 1);
  if (!at) return at.error();
  return std::optional<LastFailure>(LastFailure{*at, std::string((**lines)[1])});
}

// Each text is clipped before being made one line, so the saved file keeps the line layout the
// loaders count on.
base::Status saveLastPosted(const std::string& path, const LastPosted& posted) {
  return base::replaceFile(path, formatTimestamp(posted.postedAt) + "\n" + formatTimestamp(posted.date) + "\n" +
                                     textLine(posted.subject) + "\n");
}

base::Status saveLastFailure(const std::string& path, const LastFailure& failure) {
  return base::replaceFile(path, formatTimestamp(failure.at) + "\n" + textLine(failure.error) + "\n");
}

// The timestamp file comes first, then the seen file, the HTTP state and the three records.
std::vector<std::string> stateFiles(const std::string& timestampFile) {
  return {timestampFile,
          seenPath(timestampFile),
          httpStatePath(timestampFile),
          lastSuccessPath(timestampFile),
          lastPostedPath(timestampFile),
          lastFailurePath(timestampFile)};
}

}  // namespace app
