// The run of one feed (one worker).
#pragma once

#include <cstddef>
#include <latch>

#include "app/config.h"
#include "app/shorten.h"

namespace app {

// How a run does its work; outputs and log lines are the same either way.
struct runTuning {
  // Feeds with at least this many new items have them prepared (rendered)
  // ahead by the shared preparing threads; 0: always on the run's thread.
  std::size_t prepareAheadMinItems = 1;
  // The URL shortener; null means the service's. Tests point it elsewhere.
  const urlShortener* shortener = nullptr;
  // A dry run: the articles are printed to standard output (app/print_sink.h)
  // instead of going to the feed's digest and packets, and the stored time
  // is left as it was. Nothing is written but the log and the printout.
  bool dryRun = false;
};

// Runs one feed: fetch, pick the new items, hand them to the feed's sinks,
// store the newest time. Every failure is logged with the feed's url as
// prefix; nothing is returned. Counts `done` down exactly once, as its last
// act, on every way out.
void doFeed(const config& cfg, const configFeed& feed, std::latch& done);
void doFeed(const config& cfg, const configFeed& feed, std::latch& done, const runTuning& tuning);

}  // namespace app
