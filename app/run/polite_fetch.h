// The fetch of a feed's run, with what the feed keeps of its server's
// replies and the log lines about them.
//
// A FeedFetch is made per run, on the run's thread. fetch() does the whole
// request and says what it came to (FetchResult):
//   kWait        with conditional_get, a Retry-After the server gave has not
//                run out: nothing is asked. Logged as "[url] Not fetched: the
//                server asked to wait until <time>", or, when the wait ends
//                more than a day after now (kLongWaitSeconds), as an error
//                line, since the feed then stays silent for days;
//   kFetched     the feed was read. Logs "[url] Fetching..", a permanent
//                redirect with the new address, and the characters of the
//                document not valid in the encoding it was read in;
//   kNotModified a 304 to the validators sent: "[url] Feed not modified
//                since the last run", and nothing else is to happen;
//   kFailed      logged as "[url] Error fetching the feed: <error>", then the
//                feeds an HTML page links to, and with conditional_get a
//                Retry-After of a 429 or 503 is kept (at most a week ahead)
//                and its end logged and given in `waitUntil`;
//   kStopped     a stop request cancelled it (HttpOptions::cancel): nothing
//                is logged.
// With conditional_get the request carries the Accept header of feed types
// and the stored validators (only while the timestamp file or the seen file
// exists: without them every item counts as new, and the whole feed is
// wanted). completed(), when the run handled every item and stored its
// time, stores the reply's validators (and forgets a Retry-After),
// replacing the file atomically. A dry run writes no state. Every failure
// to read or write the state is logged and never stops the run: the feed is
// then fetched in full.
#pragma once

#include <cstdint>
#include <optional>

#include "app/config/config.h"
#include "app/feed/fetch.h"
#include "app/net/http.h"
#include "app/state/http_state.h"
#include "base/error.h"
#include "base/time.h"

namespace app {

// The longest wait a Retry-After is kept for.
inline constexpr std::int64_t kMaxRetryAfterSeconds = 7 * 24 * 60 * 60;
// A wait ending later than this after the run is an error of the feed.
inline constexpr std::int64_t kLongWaitSeconds = 24 * 60 * 60;

// The Accept header of a conditional request.
inline constexpr const char* kFeedAccept =
    "application/rss+xml, application/atom+xml, application/feed+json, application/xml;q=0.9, "
    "text/xml;q=0.9, */*;q=0.8";

struct FetchResult {
  enum class Kind { kFetched, kNotModified, kWait, kFailed, kStopped };
  Kind kind = Kind::kFailed;
  feeds::FetchedFeed feed;           // kFetched
  std::optional<base::Error> error;  // kFailed
  // kWait, and kFailed when a wait was kept: its end, in seconds since 1970.
  std::optional<std::int64_t> waitUntil;
  bool longWait = false;  // kWait: it ends more than kLongWaitSeconds from now
};

class FeedFetch {
 public:
  // `clock`, when set, stands for the time now (tests).
  FeedFetch(const configFeed& feed, bool dryRun, std::optional<base::Time> clock = std::nullopt);

  FetchResult fetch(net::HttpOptions http, feeds::FeedOptions opts);
  void completed();

 private:
  std::int64_t now() const;
  std::optional<std::int64_t> storedWait();
  FetchResult failure(const base::Error& error, bool stopped);
  void store(const HttpState& next);

  const configFeed& feed_;
  const bool dryRun_;
  const std::optional<base::Time> clock_;
  HttpState stored_;          // as read (empty without conditional_get)
  bool storedRead_ = false;   // the file was read without error
  bool conditional_ = false;  // validators were sent
  feeds::FetchReport report_;
};

// A time in our log lines: the local clock to the second, "2026-03-01 07:05:09 +0100".
std::string localTimeText(std::int64_t sec);

}  // namespace app
