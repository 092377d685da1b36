// The run of one feed (one worker).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

#include "app/config/config.h"
#include "app/run/feed_outcome.h"
#include "app/run/feed_slots.h"
#include "app/run/run_progress.h"
#include "app/item/article.h"
#include "app/item/shorten.h"
#include "base/time.h"

namespace app {

// How a run does its work (outputs and log lines are the same either way),
// and what tests set in place of the process's own.
struct RunTuning {
  // Feeds with at least this many new items have them prepared (rendered)
  // ahead by the shared preparing threads; 0: always on the run's thread.
  std::size_t prepareAheadMinItems = 1;
  // The URL shortener; null means the service's. Tests point it elsewhere.
  const UrlShortener* shortener = nullptr;
  // The stop request; null means the process-wide one (stopRequest()).
  const std::atomic<bool>* stop = nullptr;
  // The run's start, from which "in the future" is judged; unset means now.
  std::optional<base::Time> start;
  // For tests: called with each article before it goes to the sinks; it may
  // throw, as a failing conversion would.
  std::function<void(const article&)> onArticle;
  // The bound on the feeds that run at once: a feed holds a slot from its
  // fetch to its end. Null: no bound.
  FeedSlots* slots = nullptr;
  // A dry run: the articles are printed to standard output (app/sinks/print_sink.h)
  // instead of going to the feed's digest and packets, and the stored time
  // is left as it was. Nothing is written but the log and the printout.
  bool dryRun = false;
  // Catching up ("--catch-up"): the feed's present items are stored as
  // handled (its time and identities) and nothing is posted, so that the
  // feed starts from now.
  bool catchUp = false;
  // How often the progress of a feed written to the digest alone is stored
  // (app/run/run_progress.h); tests set 0 to store it after every item.
  std::chrono::milliseconds progressInterval = kProgressInterval;
};

// The process-wide stop request (set on SIGTERM or SIGINT). A run that sees
// it takes no further item: it closes its sinks, stores the time of what it
// completely wrote, and logs "[url] Stopped by a signal after N items".
std::atomic<bool>& stopRequest();

// Items dated more than this after the run's start are held back.
inline constexpr std::int64_t kFutureToleranceSeconds = 24 * 60 * 60;

// Runs one feed: lock its timestamp file (skipping the feed when another run
// holds it), make sure its state can be stored (else the feed is not run:
// app/state/state_check.h), fetch, pick the new items (app/new_items.h: by
// date, or by identity with "new_items: unseen"; at most max_items_per_run
// of them, the oldest), hand them to the feed's sinks, close them, store the
// state. Items dated more than a day after the run's start are held back
// for a later run. The state is also stored as the run goes, each time a
// packet is finished (the digest synced first), or about once a second
// without packets that finish as they go: a crash or kill repeats
// at most the items of the packet being written. Any failure after the
// first write (a write error, an exception) closes the sinks and leaves the
// state where the last finished packet left it. Every failure is logged
// with the feed's url as prefix; nothing is thrown. Returns what the run
// came to.
FeedOutcome doFeed(const config& cfg, const configFeed& feed, const RunTuning& tuning = {});

}  // namespace app
