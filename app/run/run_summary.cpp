/*
 * Turns the outcomes of a run's feeds into one summary line and, beside each feed's timestamp
 * file, keeps records of its last success, last item posted and last failure. finishRun first
 * writes and reads those records, then hands the last-success times to summaryLine; outcomes are
 * matched to cfg.Feeds by index. Failed and skipped feeds are gathered into separate lists, each
 * naming at most kSummaryNamedFailures feeds.
 */
#include "app/run/run_summary.h"

#include <fmt/format.h>

#include "app/run/polite_fetch.h"
#include "app/state/timestamp.h"
#include "base/count.h"
#include "base/log.h"

namespace app {

namespace {

// Names a feed in the summary, up to kSummaryNamedFailures of a kind.
void name(std::string& list, std::size_t count, const std::string& feed, const std::string& note) {
  // `count` is this feed's 1-based place among its kind, so the sixth and later are left out of
  // the list but still counted by the caller.
  if (count > kSummaryNamedFailures) return;
  if (!list.empty()) list += ", ";
  list += feed + " (" + note + ")";
}

void appendNamed(std::string& line, std::size_t count, const std::string& list) {
  if (count == 0) return;
  line += ": " + list;
  // With 7 failures and kSummaryNamedFailures 5, this appends " and 2 more".
  if (count > kSummaryNamedFailures) line += fmt::format(" and {} more", count - kSummaryNamedFailures);
}

}  // namespace

std::string summaryLine(const config& cfg, const std::vector<FeedOutcome>& outcomes,
                        const std::vector<std::optional<base::Time>>& lastSuccess, bool dryRun) {
  std::size_t run = 0, failed = 0, skipped = 0;
  std::int64_t posted = 0;
  std::string failures, skips;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const FeedOutcome& o = outcomes[i];
    posted += o.posted;
    if (o.status == FeedOutcome::Status::kSkipped) {
      // A skipped feed does not count as run.
      name(skips, ++skipped, cfg.Feeds[i].logName(), o.reason);
      continue;
    }
    ++run;
    if (o.status != FeedOutcome::Status::kFailed) continue;
    // A last success is only known for failed feeds, since finishRun reads it for those alone.
    std::string note = i < lastSuccess.size() && lastSuccess[i]
                           ? "last success " + base::formatLogTime(*lastSuccess[i])
                           : std::string("no success yet");
    if (o.waitUntil) note += "; the server asked to wait until " + localTimeText(*o.waitUntil);
    name(failures, ++failed, cfg.Feeds[i].logName(), note);
  }
  std::string line = fmt::format("Run summary: {} run, {} {}, {} failed", base::countOf(static_cast<std::int64_t>(run), "feed"),
                                 base::countOf(posted, "item"), dryRun ? "would be posted" : "posted", failed);
  appendNamed(line, failed, failures);
  line += fmt::format("; {} skipped", skipped);
  appendNamed(line, skipped, skips);
  return line;
}

void finishRun(const config& cfg, const std::vector<FeedOutcome>& outcomes, const base::Time& start, bool dryRun) {
  if (!cfg.RunSummary) return;
  std::vector<std::optional<base::Time>> lastSuccess(outcomes.size());
  // The loop stops at the shorter of the outcomes and the feeds.
  for (std::size_t i = 0; i < outcomes.size() && i < cfg.Feeds.size(); ++i) {
    const configFeed& feed = cfg.Feeds[i];
    const FeedOutcome& o = outcomes[i];
    if (o.status == FeedOutcome::Status::kFailed) {
      // Read only for a failed feed, which never saves a success in this run, so the time comes
      // from an earlier run.
      if (auto t = loadTimestamp(lastSuccessPath(feed.TimestampFile))) lastSuccess[i] = std::move(*t);
    }
    // A dry run still reads the last success of failed feeds but writes no record.
    if (dryRun) continue;
    if (o.lastPosted) {
      if (auto st = saveLastPosted(lastPostedPath(feed.TimestampFile),
                                   {start, o.lastPosted->date, o.lastPosted->subject});
          !st)
        base::logf("[{}] Error writing the last item posted: {}\n", feed.logName(), st.error().message());
    }
    if (o.status == FeedOutcome::Status::kOk) {
      if (auto st = saveTimestamp(lastSuccessPath(feed.TimestampFile), start); !st)
        base::logf("[{}] Error writing the date of the last success: {}\n", feed.logName(), st.error().message());
    } else if (o.status == FeedOutcome::Status::kFailed) {
      if (auto st = saveLastFailure(lastFailurePath(feed.TimestampFile), {start, o.reason}); !st)
        base::logf("[{}] Error writing the last failure: {}\n", feed.logName(), st.error().message());
    }
  }
  base::logLine(summaryLine(cfg, outcomes, lastSuccess, dryRun));
}

bool anyFeedFailed(const std::vector<FeedOutcome>& outcomes) {
  for (const FeedOutcome& o : outcomes)
    if (o.status == FeedOutcome::Status::kFailed) return true;
  return false;
}

int runExitStatus(bool stoppedBySignal, bool failOnFeedErrors, const std::vector<FeedOutcome>& outcomes) {
  // A signal stop wins over feed failures.
  if (stoppedBySignal) return 1;
  if (failOnFeedErrors && anyFeedFailed(outcomes)) return kExitFeedErrors;
  return 0;
}

}  // namespace app
