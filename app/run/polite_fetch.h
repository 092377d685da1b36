// The fetch of a feed's run, with what the feed keeps of its server's
// replies and the log lines about them.
//
// A FeedFetch is made per run, on the run's thread:
//   waiting()    with conditional_get, reads the HTTP state
//                (app/state/http_state.h); true, after logging
//                "[url] Not fetched: the server asked to wait until <time>",
//                while a Retry-After the server gave has not run out;
//   fetch()      sends the feed's User-Agent and, with conditional_get, the
//                Accept header of feed types and the stored validators
//                (only while the timestamp file or the seen file exists:
//                without them every item counts as new, and the whole feed
//                is wanted). Logs a permanent redirect with the new
//                address, and the characters of the document not valid in
//                the encoding it was read in;
//   notModified()  after a failed fetch: the reply was a 304 to validators
//                sent; "[url] Feed not modified since the last run" is
//                logged, and nothing else is to happen;
//   afterError() after the run's error line: names the feeds an HTML page
//                links to, and with conditional_get remembers a Retry-After
//                of a 429 or 503 (at most a week ahead), logging until when;
//   completed()  when the run handled every item and stored its time: with
//                conditional_get, stores the reply's validators (and forgets
//                a Retry-After), replacing the file atomically.
// A dry run writes no state. Every failure to read or write the state is
// logged and never stops the run: the feed is then fetched in full.
#pragma once

#include <cstdint>
#include <optional>

#include "app/config/config.h"
#include "app/feed/fetch.h"
#include "app/net/http.h"
#include "app/state/http_state.h"
#include "base/time.h"

namespace app {

// The longest wait a Retry-After is kept for.
inline constexpr std::int64_t kMaxRetryAfterSeconds = 7 * 24 * 60 * 60;

// The Accept header of a conditional request.
inline constexpr const char* kFeedAccept =
    "application/rss+xml, application/atom+xml, application/feed+json, application/xml;q=0.9, "
    "text/xml;q=0.9, */*;q=0.8";

class FeedFetch {
 public:
  // `clock`, when set, stands for the time now (tests).
  FeedFetch(const configFeed& feed, bool dryRun, std::optional<base::Time> clock = std::nullopt);

  bool waiting();
  base::Result<feeds::FetchedFeed> fetch(net::HttpOptions http, feeds::FeedOptions opts);
  bool notModified() const;
  void afterError();
  void completed();

 private:
  std::int64_t now() const;
  void store(const HttpState& next);

  const configFeed& feed_;
  const bool dryRun_;
  const std::optional<base::Time> clock_;
  HttpState stored_;       // as read (empty without conditional_get)
  bool storedRead_ = false;  // the file was read without error
  bool conditional_ = false; // validators were sent
  feeds::FetchReport report_;
};

}  // namespace app
