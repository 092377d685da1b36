// The run's summary line and exit status from the outcomes of its feeds.
#include <gtest/gtest.h>

#include "app/run/polite_fetch.h"
#include "app/run/run_summary.h"

namespace {

using app::FeedOutcome;

app::config withFeeds(std::size_t n) {
  app::config cfg;
  for (std::size_t i = 0; i < n; ++i) {
    app::configFeed f;
    f.Url = "http://f" + std::to_string(i) + "/";
    cfg.Feeds.push_back(f);
  }
  return cfg;
}

// Tracing the first call: only the skipped feed is not counted as run (9 - 1 = 8), items are 4 + 2
// = 6, and indices 2 to 8 fail (7). Only five failures are named, so f7 and f8 become "and 2
// more".
TEST(RunSummary, FailuresAreNamedUpToALimitThenCounted) {
  const app::config cfg = withFeeds(9);
  std::vector<FeedOutcome> outcomes(9, FeedOutcome::failed("x"));
  outcomes[0] = FeedOutcome::ok(4);
  outcomes[1] = FeedOutcome::skipped("another run is handling the feed");
  outcomes[2] = FeedOutcome::failed("write error", 2);  // items written before the failure count
  std::vector<std::optional<base::Time>> last(9);
  // The stored time carries a 3600 s offset, and the summary prints it in that offset as 09:00:00
  // +0100.
  last[3] = base::Time{1765785600, 0, 3600, ""};  // 2025-12-15 08:00:00 UTC
  EXPECT_EQ(app::summaryLine(cfg, outcomes, last, false),
            "Run summary: 8 feeds run, 6 items posted, 7 failed: http://f2/ (no success yet), http://f3/ (last "
            "success 2025-12-15 09:00:00 +0100), http://f4/ (no success yet), http://f5/ (no success yet), "
            "http://f6/ (no success yet) and 2 more; 1 skipped: http://f1/ (another run is handling the feed)");
  // A true last argument switches the wording to "would be posted". With no failures or skips,
  // both lists are just 0.
  EXPECT_EQ(app::summaryLine(cfg, std::vector<FeedOutcome>(9, FeedOutcome::ok(1)), last, true),
            "Run summary: 9 feeds run, 9 items would be posted, 0 failed; 0 skipped");
  // One of each: our own line counts in the singular.
  const app::config one = withFeeds(1);
  EXPECT_EQ(app::summaryLine(one, {FeedOutcome::ok(1)}, {std::nullopt}, false),
            "Run summary: 1 feed run, 1 item posted, 0 failed; 0 skipped");
}

// A wait the server asked for is named with its end: a short one among the
// skipped feeds, one of more than a day among the failed ones.
TEST(RunSummary, WaitsAreNamedWithTheirEnd) {
  const app::config cfg = withFeeds(8);
  const std::int64_t until = 1765785600;
  const std::string end = app::localTimeText(until);
  std::vector<FeedOutcome> outcomes(8, FeedOutcome::ok(0));
  outcomes[1] = FeedOutcome::skipped("the server asked to wait until " + end);
  outcomes[1].waitUntil = until;
  outcomes[2] = FeedOutcome::failed("the server asked to wait until " + end);
  outcomes[2].waitUntil = until;
  for (std::size_t i = 3; i < 8; ++i) outcomes[i] = FeedOutcome::skipped("stopped by a signal");
  // Only f0 and f2 count as run; the six skipped are f1 and f3 to f7, five named and one left as
  // "and 1 more". A failed feed's own reason follows "no success yet;" inside its brackets.
  EXPECT_EQ(app::summaryLine(cfg, outcomes, std::vector<std::optional<base::Time>>(8), false),
            "Run summary: 2 feeds run, 0 items posted, 1 failed: http://f2/ (no success yet; the server asked to "
            "wait until " + end + "); 6 skipped: http://f1/ (the server asked to wait until " + end +
            "), http://f3/ (stopped by a signal), http://f4/ (stopped by a signal), http://f5/ (stopped by a "
            "signal), http://f6/ (stopped by a signal) and 1 more");
  // One failed feed with the second argument true yields kExitFeedErrors, whatever else was
  // skipped.
  EXPECT_EQ(app::runExitStatus(false, true, outcomes), app::kExitFeedErrors);
}

// These cases show that failures raise the status to 3 only when the second argument is true. A
// true first argument gives 1 even when nothing failed.
TEST(RunSummary, ExitStatus) {
  const std::vector<FeedOutcome> fine{FeedOutcome::ok(0), FeedOutcome::skipped("held")};
  const std::vector<FeedOutcome> failing{FeedOutcome::ok(3), FeedOutcome::failed("404 Not Found")};
  EXPECT_EQ(app::runExitStatus(false, false, failing), 0);
  EXPECT_EQ(app::runExitStatus(false, true, failing), 3);
  EXPECT_EQ(app::runExitStatus(false, true, fine), 0);
  EXPECT_EQ(app::runExitStatus(true, true, failing), 1);
  EXPECT_EQ(app::runExitStatus(true, false, fine), 1);
}

}  // namespace
