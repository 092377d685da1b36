/*
 * Fetches one feed over HTTP while keeping to what its server said before: a stored Retry-After
 * wait, and the ETag and Last-Modified validators of a conditional request. fetch() first reads
 * the HTTP state (storedWait), then either reports the wait or sends the request. failure() sorts
 * a failed request into not modified, stopped or failed, and may keep a new wait. completed()
 * stores the validators of a 2xx reply. The state read by storedWait (stored_, storedRead_) and
 * the report fetchFeed fills (report_) are what failure() and completed() read, so fetch() must
 * come first.
 */
#include "app/run/polite_fetch.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

#include "app/state/undated.h"
#include "base/count.h"
#include "base/log.h"
#include "base/one_line.h"
#include "base/url_redact.h"

namespace app {
namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// An address given by a server, as a log line shows it.
std::string shownUrl(std::string_view url) { return base::logText(base::redactUrl(url)); }

}  // namespace

// Used for every time shown in the log lines of this fetch.
std::string localTimeText(std::int64_t sec) { return base::formatLogTime(base::inZone(sec, 0, base::localZone())); }

FeedFetch::FeedFetch(const configFeed& feed, bool dryRun, std::optional<base::Time> clock)
    : feed_(feed), dryRun_(dryRun), clock_(std::move(clock)) {}

// A set clock_ returns the same second on every call.
std::int64_t FeedFetch::now() const { return clock_ ? clock_->sec : base::now().sec; }

// Reads the HTTP state; the end of a wait the server asked for that has not
// run out.
std::optional<std::int64_t> FeedFetch::storedWait() {
  // Without conditional_get nothing is read: stored_ stays empty and storedRead_ false, so no
  // validators are sent and a new wait starts from an empty state.
  if (!feed_.conditionalGet) return std::nullopt;
  auto loaded = loadHttpState(httpStatePath(feed_.TimestampFile));
  // A read error is logged and the run goes on as if no state existed, so the feed is fetched in
  // full.
  if (!loaded) {
    base::logf("[{}] Error reading the HTTP state of the feed: {}\n", feed_.logName(), loaded.error().message());
    return std::nullopt;
  }
  stored_ = std::move(*loaded);
  storedRead_ = true;
  if (!stored_.retryUntil) return std::nullopt;
  const std::int64_t n = now();
  // A clock set back, or an edited file, cannot make the wait longer.
  const std::int64_t until = std::min(*stored_.retryUntil, n + kMaxRetryAfterSeconds);
  // A wait that ended at or before now lets the fetch go ahead.
  if (until <= n) return std::nullopt;
  return until;
}

FetchResult FeedFetch::fetch(net::HttpOptions http, feeds::FeedOptions opts) {
  FetchResult result;
  if (auto until = storedWait()) {
    result.kind = FetchResult::Kind::kWait;
    result.waitUntil = until;
    // With an end 90000 seconds away the wait is long and logged as an error; with 3600 seconds it
    // gets the plain line.
    result.longWait = *until - now() > kLongWaitSeconds;
    if (result.longWait)
      base::logf("[{}] Error: the server asked to wait until {}, more than a day after this run; the feed is not "
                 "fetched until then\n",
                 feed_.logName(), localTimeText(*until));
    else
      base::logf("[{}] Not fetched: the server asked to wait until {}\n", feed_.logName(), localTimeText(*until));
    return result;
  }
  base::logf("[{}] Fetching..\n", feed_.logName());
  // A feed's own user agent overrides the one passed in.
  if (!feed_.userAgent.empty()) http.userAgent = feed_.userAgent;
  if (feed_.conditionalGet) {
    http.headers.push_back(std::string("Accept: ") + kFeedAccept);
    // Without the timestamp (or seen) file every item counts as new: the
    // whole feed is wanted, not a 304.
    if (storedRead_ && (exists(feed_.TimestampFile) || exists(seenPath(feed_.TimestampFile)))) {
      if (!stored_.etag.empty()) http.headers.push_back("If-None-Match: " + stored_.etag);
      if (!stored_.lastModified.empty()) http.headers.push_back("If-Modified-Since: " + stored_.lastModified);
      // Validators count as sent only when at least one is non-empty. failure() treats a 304 as
      // "not modified" only then.
      conditional_ = !stored_.etag.empty() || !stored_.lastModified.empty();
    }
  }
  opts.resolveLinks = feed_.resolveLinks;
  // report_ is read after a failed request too: its status, the Retry-After and the feeds a page
  // links to.
  auto fetched = feeds::fetchFeed(feed_.Url, http, opts, &report_);
  if (!report_.movedTo.empty())
    base::logf("[{}] The feed has moved permanently to {}: update its url in the configuration\n", feed_.logName(),
               shownUrl(report_.movedTo));
  // A set cancel flag marks the failure as a stop, so nothing is logged for it.
  if (!fetched) return failure(fetched.error(), http.cancel && http.cancel->load());
  if (report_.encodingGuessed)
    base::logf("[{}] The feed names no encoding and is not valid UTF-8: read as {}\n", feed_.logName(),
               report_.encoding);
  if (report_.replaced > 0)
    base::logf("[{}] The feed is not valid {}: {} replaced with U+FFFD\n", feed_.logName(), report_.encoding,
               base::countOf(static_cast<std::int64_t>(report_.replaced), "character"));
  result.kind = FetchResult::Kind::kFetched;
  result.feed = std::move(*fetched);
  return result;
}

FetchResult FeedFetch::failure(const base::Error& error, bool stopped) {
  FetchResult result;
  // Checked before the stop: a 304 to validators that were sent is not an error, and no wait is
  // kept.
  if (conditional_ && report_.status == 304) {
    base::logf("[{}] Feed not modified since the last run\n", feed_.logName());
    result.kind = FetchResult::Kind::kNotModified;
    return result;
  }
  if (stopped) {
    result.kind = FetchResult::Kind::kStopped;
    return result;
  }
  result.error = error;
  // The error may quote the feed's own text (an undated item's title), and
  // names the url with its password hidden.
  base::logf("[{}] Error fetching the feed: {}\n", feed_.logName(),
             base::oneLine(base::clipText(base::redactUrlIn(error.message(), feed_.Url),
                                          feed_.logName().size() + base::kLogTextChars)));
  if (!report_.pageFeeds.empty()) {
    std::string list;
    for (const std::string& url : report_.pageFeeds) {
      if (!list.empty()) list += ", ";
      list += shownUrl(url);
    }
    base::logf("[{}] The page names these feeds; set one as the url: {}\n", feed_.logName(), list);
  }
  // A wait is kept only with conditional_get, on a 429 or 503 that carried a Retry-After;
  // otherwise the plain failure is returned.
  if (!feed_.conditionalGet || (report_.status != 429 && report_.status != 503) || report_.retryAfter.empty())
    return result;
  const std::int64_t n = now();
  const auto asked = net::retryAfterTime(report_.retryAfter, n);
  // A Retry-After that does not parse, or that names a time not after now, keeps no wait.
  if (!asked || *asked <= n) return result;
  const std::int64_t until = std::min(*asked, n + kMaxRetryAfterSeconds);
  base::logf("[{}] The server asked to wait: not fetched again until {}\n", feed_.logName(), localTimeText(until));
  result.waitUntil = until;
  // A dry run still logs the wait and returns its end, but writes nothing.
  if (dryRun_) return result;
  // The stored validators are kept when the file was read, so the next conditional request still
  // carries them; otherwise the state starts empty.
  HttpState next = storedRead_ ? stored_ : HttpState{};
  next.retryUntil = until;
  store(next);
  return result;
}

void FeedFetch::completed() {
  // A 304 or any other reply outside 200–299 changes nothing on disk.
  if (!feed_.conditionalGet || dryRun_ || report_.status < 200 || report_.status > 299) return;
  // Built fresh, so retryUntil stays unset: storing it is how a past Retry-After is forgotten.
  HttpState next;
  if (storableValidator(report_.etag)) next.etag = report_.etag;
  if (storableValidator(report_.lastModified)) next.lastModified = report_.lastModified;
  // Skips the write when nothing changed since the read.
  if (storedRead_ && next == stored_) return;
  store(next);
}

// A write error is only logged; the run is not affected.
void FeedFetch::store(const HttpState& next) {
  if (auto st = saveHttpState(httpStatePath(feed_.TimestampFile), next); !st)
    base::logf("[{}] Error writing the HTTP state of the feed: {}\n", feed_.logName(), st.error().message());
}

}  // namespace app
