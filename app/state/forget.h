// Forgetting a feed: its state files are removed, under the feed's lock, so
// that its next run posts what the feed holds as at its first run (within
// max_items_per_run). The lock file itself stays (removing it while held
// would let another run lock a new file at once).
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace app {

// Removes the state files of the feed of `timestampFile`
// (app/state/run_record.h lists them) and returns those that were there, in
// that order. Errors: "another run is handling the feed (its lock file %q is
// held)", or the file system's (the files before it are removed).
base::Result<std::vector<std::string>> forgetFeed(const std::string& timestampFile);

}  // namespace app
