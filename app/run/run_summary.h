// The end of a run, from the outcomes of its feeds (app/feed_outcome.h).
//
// With "run_summary: true" the run ends with one log line:
//   Run summary: 5 feeds run, 12 items posted, 2 failed: <url> (last success
//   Tue, 15 Dec 2026 08:00:00 +0000), <url> (no success yet); 1 skipped:
//   <url> (the server asked to wait until 2026-12-16 10:00:00 +0000 UTC)
// A failed feed is named with the date of its last success (and the end of
// a wait the server asked for), a skipped one with the reason, up to
// kSummaryNamedFailures of each, the rest counted ("and 3 more"). Beside
// each feed's timestamp file (app/state/run_record.h) the run keeps the
// date of its last success (the run's start, for a feed that ran without a
// failure, not for a skipped one), its last item posted and its last
// failure; a dry run writes nothing. Without the key nothing of this
// happens.
//
// The exit status: 1 when a signal stopped the run; with
// --fail-on-feed-errors, 3 when any feed failed; else 0.
//
// Called on the entry thread after every worker has ended.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/config/config.h"
#include "app/run/feed_outcome.h"
#include "app/state/run_record.h"
#include "base/time.h"

namespace app {

inline constexpr std::size_t kSummaryNamedFailures = 5;
inline constexpr int kExitFeedErrors = 3;

// The summary line; `lastSuccess[i]` is feed i's last success, if known.
// `outcomes` and `lastSuccess` hold one entry per feed of `cfg`.
std::string summaryLine(const config& cfg, const std::vector<FeedOutcome>& outcomes,
                        const std::vector<std::optional<base::Time>>& lastSuccess, bool dryRun);

// With RunSummary set: stores `start` as the last success of every feed
// that ran without a failure, the last item posted of every feed that posted
// one and the error of every failed feed (unless `dryRun`), reads the last
// success for the failed ones, and logs the summary line. A record that
// cannot be written is logged.
void finishRun(const config& cfg, const std::vector<FeedOutcome>& outcomes, const base::Time& start, bool dryRun);

bool anyFeedFailed(const std::vector<FeedOutcome>& outcomes);

int runExitStatus(bool stoppedBySignal, bool failOnFeedErrors, const std::vector<FeedOutcome>& outcomes);

}  // namespace app
