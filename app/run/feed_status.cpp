/*
 * Gathers what the state files next to each feed's timestamp file record, and renders the results
 * as an aligned text table or as a JSON array. readFeedStatus loads each file in turn. An absent
 * timestamp or last-success file just leaves its field empty; any other load error is noted in
 * `unreadable`, and the remaining files are still read. statusTable and statusJson only read the
 * gathered FeedStatus values. With no feeds the table is its heading alone and the JSON is an
 * empty array.
 */
#include "app/run/feed_status.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/render/width.h"
#include "app/run/polite_fetch.h"
#include "app/state/http_state.h"
#include "app/state/seen_file.h"
#include "app/state/timestamp.h"
#include "app/state/undated.h"
#include "base/one_line.h"

namespace app {
namespace {

// The identities the seen file remembers; none when there is no file.
base::Result<std::optional<std::size_t>> rememberedIdentities(const std::string& path) {
  // Checked first so that a feed without a seen file gets an empty optional rather than an error.
  // The table then shows "-" instead of 0.
  if (::access(path.c_str(), F_OK) != 0) return std::optional<std::size_t>();
  auto seen = countSeen(path);
  if (!seen) return seen.error();
  return std::optional<std::size_t>(*seen);
}

// Only "no such file" counts as missing; any other errno makes the file unreadable.
bool missing(const base::Error& e) { return e.sysErrno() == ENOENT; }

void unreadable(FeedStatus& st, const std::string& path, const base::Error& e) {
  // The codecs' errors mostly name the path already.
  const std::string& msg = e.message();
  // The path is prefixed only when the message lacks it, so it is never shown twice.
  st.unreadable.push_back(msg.find(path) != std::string::npos ? msg : path + ": " + msg);
}

// "2026-12-18 04:05", local time.
std::string minute(std::int64_t sec) { return base::formatFull(base::inZone(sec, 0, base::localZone())).substr(0, 16); }

// "2026-12-18T04:05:09Z".
std::string rfc3339(std::int64_t sec) {
  // Integer division truncates toward zero, so a time before 1970 gives a negative rest, which is
  // moved into the previous day. For sec = -1: days 0, rest -1, becomes days -1, rest 86399,
  // giving "1969-12-31T23:59:59Z".
  std::int64_t days = sec / 86400, rest = sec % 86400;
  if (rest < 0) rest += 86400, --days;
  int y = 0, m = 0, d = 0;
  base::civilFromDays(days, y, m, d);
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", y, m, d, rest / 3600, rest / 60 % 60, rest % 60);
}

// No time gives JSON null.
nlohmann::json timeJson(const std::optional<base::Time>& t) {
  if (!t) return nullptr;
  return rfc3339(t->sec);
}

}  // namespace

FeedStatus readFeedStatus(const configFeed& feed, std::int64_t now) {
  FeedStatus st;
  // The log's form of the url, with its password hidden.
  st.url = feed.logName();
  st.timestampFile = feed.TimestampFile;
  const std::string& ts = feed.TimestampFile;

  if (auto t = loadTimestamp(ts)) st.stored = std::move(*t);
  else if (!missing(t.error())) unreadable(st, ts, t.error());
  const std::string success = lastSuccessPath(ts);
  if (auto t = loadTimestamp(success)) st.lastSuccess = std::move(*t);
  else if (!missing(t.error())) unreadable(st, success, t.error());
  const std::string posted = lastPostedPath(ts);
  // Unlike the timestamp and last-success files, every error from loadLastPosted is noted, with no
  // exception for a missing file. The same holds for the failure, seen and HTTP state files below.
  if (auto p = loadLastPosted(posted)) st.lastPosted = std::move(*p);
  else unreadable(st, posted, p.error());
  const std::string failure = lastFailurePath(ts);
  if (auto f = loadLastFailure(failure)) st.lastFailure = std::move(*f);
  else unreadable(st, failure, f.error());
  const std::string seen = seenPath(ts);
  if (auto n = rememberedIdentities(seen)) st.identities = *n;
  else unreadable(st, seen, n.error());
  const std::string http = httpStatePath(ts);
  if (auto h = loadHttpState(http)) {
    // A wait that has already run out is not shown. A later one is clamped to a week ahead, as
    // FeedFetch::storedWait does. A stored end ten days away shows as now + 604800.
    if (h->retryUntil && *h->retryUntil > now) st.waitUntil = std::min(*h->retryUntil, now + kMaxRetryAfterSeconds);
  } else {
    unreadable(st, http, h.error());
  }

  // The last posted item wins over the stored time, which only stands in when there is no posted
  // record.
  std::optional<std::int64_t> lastPost;
  if (st.lastPosted) lastPost = st.lastPosted->postedAt.sec;
  else if (st.stored) lastPost = st.stored->sec;
  // Whole days, floored. An age of exactly 30 days gives 30, 45.5 days gives 45, and 29 days and
  // 23 hours gives none.
  if (lastPost && now - *lastPost >= kQuietDays * 86400) st.quietDays = (now - *lastPost) / 86400;
  return st;
}

std::string statusTable(const std::vector<FeedStatus>& feeds) {
  constexpr std::size_t kColumns = 8;
  using Row = std::array<std::string, kColumns>;
  std::vector<Row> rows;
  // The heading is a row like the others, so its labels count toward the column widths.
  rows.push_back({"FEED", "LAST SUCCESS", "LAST POSTED", "SUBJECT", "IDS", "WAIT UNTIL", "NOTE", "LAST FAILURE"});
  for (const FeedStatus& f : feeds) {
    Row r;
    r[0] = f.url;
    r[1] = f.lastSuccess ? minute(f.lastSuccess->sec) : "-";
    r[2] = f.lastPosted ? minute(f.lastPosted->postedAt.sec) : "-";
    r[3] = f.lastPosted ? base::oneLine(base::clipText(f.lastPosted->subject, 40)) : "-";
    r[4] = f.identities ? std::to_string(*f.identities) : "-";
    r[5] = f.waitUntil ? minute(*f.waitUntil) : "-";
    std::string note;
    if (f.quietDays) note = fmt::format("nothing posted for {} days", *f.quietDays);
    // Only the first unreadable file fits in the note; the JSON lists them all.
    if (!f.unreadable.empty()) note += std::string(note.empty() ? "" : "; ") + "unreadable: " + f.unreadable[0];
    r[6] = note.empty() ? "-" : base::oneLine(base::clipText(note, 80));
    r[7] = f.lastFailure ? minute(f.lastFailure->at.sec) + " " + base::oneLine(base::clipText(f.lastFailure->error, 100))
                         : "-";
    rows.push_back(std::move(r));
  }
  // Widths are measured by display width, not bytes, so wide or multi-byte characters still line
  // up.
  std::array<std::size_t, kColumns> width{};
  for (const Row& r : rows)
    for (std::size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], render::displayWidth(r[c], false));
  std::string out;
  for (const Row& r : rows) {
    std::string line;
    for (std::size_t c = 0; c < kColumns; ++c) {
      line += r[c];
      // Each cell is padded to its column width plus two spaces. The last column is not padded, so
      // lines carry no trailing blanks. A 4-wide column holding "a" gets 3 + 2 = 5 spaces.
      if (c + 1 < kColumns) line.append(width[c] - render::displayWidth(r[c], false) + 2, ' ');
    }
    out += line + "\n";
  }
  return out;
}

// Every key is present in every object, null when nothing is known, so scripts need not test for
// absent keys.
std::string statusJson(const std::vector<FeedStatus>& feeds) {
  nlohmann::json all = nlohmann::json::array();
  for (const FeedStatus& f : feeds) {
    nlohmann::json j;
    j["url"] = f.url;
    j["timestamp_file"] = f.timestampFile;
    j["stored_time"] = timeJson(f.stored);
    j["last_success"] = timeJson(f.lastSuccess);
    if (f.lastPosted)
      j["last_posted"] = {{"posted_at", rfc3339(f.lastPosted->postedAt.sec)},
                          {"date", rfc3339(f.lastPosted->date.sec)},
                          {"subject", f.lastPosted->subject}};
    else
      j["last_posted"] = nullptr;
    j["identities"] = f.identities ? nlohmann::json(*f.identities) : nlohmann::json(nullptr);
    j["wait_until"] = f.waitUntil ? nlohmann::json(rfc3339(*f.waitUntil)) : nlohmann::json(nullptr);
    if (f.lastFailure)
      j["last_failure"] = {{"at", rfc3339(f.lastFailure->at.sec)}, {"error", f.lastFailure->error}};
    else
      j["last_failure"] = nullptr;
    j["quiet_days"] = f.quietDays ? nlohmann::json(*f.quietDays) : nlohmann::json(nullptr);
    j["unreadable"] = f.unreadable;
    all.push_back(std::move(j));
  }
  // Indented by 2. With the replace handler, invalid UTF-8 in a subject or error becomes U+FFFD
  // instead of making dump throw. A newline ends the output.
  return all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace app
