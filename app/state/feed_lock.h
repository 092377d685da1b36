// The lock of a feed's run: an exclusive flock(2) on a lock file beside the
// feed's timestamp file, "<timestamp_file>.lock", so that two runs that
// overlap (a slow run and the next scheduled start) never handle the same
// feed at once. The lock file is created (mode 0644) when missing and never
// removed; it is always opened for writing, so that a run whose state could
// not be stored fails here with the cause (EACCES, EROFS). The lock goes with
// the object (and with the process).
#pragma once

#include <string>

#include "base/file.h"
#include "base/result.h"

namespace app {

class FeedLock {
 public:
  FeedLock() = default;

  // Takes the lock for `timestampFile` without waiting: true when taken,
  // false when another run (another open of the lock file, also in this
  // process) holds it. Errors: the file system's, naming the lock file.
  base::Result<bool> tryLock(const std::string& timestampFile);

  static std::string lockPath(const std::string& timestampFile) { return timestampFile + ".lock"; }

 private:
  base::FileDescriptor fd_;  // held open while the lock is
};

}  // namespace app
