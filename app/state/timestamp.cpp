#include "app/state/timestamp.h"

#include <fmt/format.h>

#include "app/dates/dates.h"
#include "base/file.h"
#include "base/quote.h"
#include "base/utf8.h"

namespace app {

std::string formatTimestamp(const base::Time& t) {
  std::string s = base::formatRfc1123Z(t);
  if (t.nsec != 0) {
    std::string frac = fmt::format(".{:09d}", t.nsec);
    while (frac.back() == '0') frac.pop_back();
    s.insert(s.size() - 6, frac);  // right after the seconds, before " +hhmm"
  }
  return s;
}

namespace {

// A stored line is at most 41 bytes ("Mon, 02 Jan 2006 15:04:05.123456789
// -0700"); anything beyond a few KiB is not a timestamp file, and a text that
// cannot be read is quoted in the log by its first characters only.
constexpr std::size_t kMaxFileBytes = 4096;
constexpr std::size_t kMaxQuotedBytes = 64;

}  // namespace

base::Result<base::Time> loadTimestamp(const std::string& path) {
  auto data = base::readSmallFile(path, kMaxFileBytes);
  if (!data) return data.error();
  std::string_view text = *data;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.size() > kMaxQuotedBytes) {
    std::string_view shown = text.substr(0, base::utf8::prefixBytes(text, kMaxQuotedBytes));
    return base::Error(fmt::format("cannot read {}... ({} bytes) as a date like {}", base::quote(shown),
                                   text.size(), base::quote("Mon, 02 Jan 2006 15:04:05 -0700")));
  }
  return dates::parseRfc1123Z(text);
}

base::Status saveTimestamp(const std::string& path, const base::Time& t) {
  return base::replaceFile(path, formatTimestamp(t) + "\n");
}

}  // namespace app
