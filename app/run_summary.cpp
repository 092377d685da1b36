/*
 * Builds the end-of-run summary line, naming only failed feeds with their last success, and stores
 * the run's start as the last success of each feed that ended ok. finishRun walks the outcomes by
 * index beside cfg.Feeds, then passes the times it read to summaryLine; skipped feeds are counted
 * but not named.
 */
#include "app/run_summary.h"

#include <fmt/format.h>

#include "app/state/timestamp.h"
#include "base/count.h"
#include "base/log.h"

namespace app {

std::string summaryLine(const config& cfg, const std::vector<FeedOutcome>& outcomes,
                        const std::vector<std::optional<base::Time>>& lastSuccess, bool dryRun) {
  std::size_t run = 0, failed = 0, skipped = 0;
  std::int64_t posted = 0;
  std::string named;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const FeedOutcome& o = outcomes[i];
    posted += o.posted;
    if (o.status == FeedOutcome::Status::kSkipped) {
      ++skipped;
      continue;
    }
    ++run;
    if (o.status != FeedOutcome::Status::kFailed) continue;
    // Every failure is counted, but only the first kSummaryNamedFailures are named; the rest show
    // up as " and N more".
    if (++failed > kSummaryNamedFailures) continue;
    if (!named.empty()) named += ", ";
    named += cfg.Feeds[i].logName();
    if (i < lastSuccess.size() && lastSuccess[i]) named += " (last success " + base::formatLogTime(*lastSuccess[i]) + ")";
    else named += " (no success yet)";
  }
  std::string line = fmt::format("Run summary: {} run, {} {}, {} failed", base::countOf(static_cast<std::int64_t>(run), "feed"),
                                 base::countOf(posted, "item"), dryRun ? "would be posted" : "posted", failed);
  if (failed > 0) {
    line += ": " + named;
    if (failed > kSummaryNamedFailures) line += fmt::format(" and {} more", failed - kSummaryNamedFailures);
  }
  // The skipped count always ends the line, even when it is zero.
  line += fmt::format("; {} skipped", skipped);
  return line;
}

void finishRun(const config& cfg, const std::vector<FeedOutcome>& outcomes, const base::Time& start, bool dryRun) {
  if (!cfg.RunSummary) return;
  std::vector<std::optional<base::Time>> lastSuccess(outcomes.size());
  for (std::size_t i = 0; i < outcomes.size() && i < cfg.Feeds.size(); ++i) {
    const configFeed& feed = cfg.Feeds[i];
    const std::string path = lastSuccessPath(feed.TimestampFile);
    // Each status treats the record differently: ok saves it, failed reads it, skipped leaves it
    // alone.
    switch (outcomes[i].status) {
      case FeedOutcome::Status::kOk:
        // A dry run saves nothing, though failed feeds still have their last success read.
        if (dryRun) break;
        if (auto st = saveTimestamp(path, start); !st)
          base::logf("[{}] Error writing the date of the last success: {}\n", feed.logName(), st.error().message());
        break;
      case FeedOutcome::Status::kFailed:
        // An unreadable record leaves the entry empty, which summaryLine names as "no success
        // yet".
        if (auto t = loadTimestamp(path)) lastSuccess[i] = std::move(*t);
        break;
      case FeedOutcome::Status::kSkipped: break;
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
  // A signal stop yields 1 before feed failures are looked at.
  if (stoppedBySignal) return 1;
  if (failOnFeedErrors && anyFeedFailed(outcomes)) return kExitFeedErrors;
  return 0;
}

}  // namespace app
