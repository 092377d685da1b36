// Whether a feed's state can be stored, checked before the first item of a
// run is written: a run that could not store what it wrote would post the
// same items again at every run.
//
// The files of the state (the timestamp file and the seen file, each
// replaced through "<file>.tmp" beside the file a symbolic link leads to)
// need their directory writable and searchable, and a stale "<file>.tmp"
// left by an interrupted save is removed now. The lock file is checked by
// FeedLock (it is opened for writing).
#pragma once

#include <string>

#include "base/result.h"

namespace app {

// Errors name the path and the cause, for example
// "cannot write in the directory /var/lib/quorvane: Permission denied" or
// "remove /var/lib/quorvane/feed.ts.tmp: Read-only file system".
base::Status checkStateStorable(const std::string& timestampFile);

}  // namespace app
