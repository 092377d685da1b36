// "quorvane --status": what the state files of each feed say, read without
// any request and without the lock (a run may be writing; each file is
// replaced atomically, so it is read whole, old or new).
//
// Per feed: the last success, the last item posted (when, its date and its
// subject), the identities remembered in the seen file, a wait the server
// asked for that has not run out, the last failure with its date, and
// whether the feed has posted nothing for kQuietDays (by the last item
// posted, else by the time in its timestamp file). The success, posted and
// failure records are kept by runs with "run_summary: true"
// (app/state/run_record.h). A state file that cannot be read is named in
// `unreadable`, and the rest is shown.
//
// statusTable() gives one line per feed under a heading, in columns, for a
// terminal (times in the local zone, to the minute; "-" for nothing known);
// statusJson() a JSON array of one object per feed, for scripts (times as
// seconds since 1970 and RFC 3339 UTC text; null for nothing known).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/config/config.h"
#include "app/state/run_record.h"
#include "base/time.h"

namespace app {

inline constexpr std::int64_t kQuietDays = 30;

struct FeedStatus {
  std::string url;  // as the log shows it
  std::string timestampFile;
  std::optional<base::Time> stored;  // the time in the timestamp file
  std::optional<base::Time> lastSuccess;
  std::optional<LastPosted> lastPosted;
  std::optional<std::size_t> identities;  // in the seen file; none without one
  std::optional<std::int64_t> waitUntil;  // seconds since 1970
  std::optional<LastFailure> lastFailure;
  std::optional<std::int64_t> quietDays;  // set when kQuietDays or more
  std::vector<std::string> unreadable;    // "<path>: <error>"
};

FeedStatus readFeedStatus(const configFeed& feed, std::int64_t now);

std::string statusTable(const std::vector<FeedStatus>& feeds);
std::string statusJson(const std::vector<FeedStatus>& feeds);

}  // namespace app
