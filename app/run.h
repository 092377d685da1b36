// The run of one feed (one worker).
#pragma once

#include <latch>

#include "app/config.h"

namespace app {

// Runs one feed: fetch, pick the new items, hand them to the feed's sinks,
// store the newest time. Every failure is logged with the feed's url as
// prefix; nothing is returned. Counts `done` down exactly once, as its last
// act, on every way out.
void doFeed(const config& cfg, const configFeed& feed, std::latch& done);

}  // namespace app
