/*
 * Removes a feed's state files while holding the feed's lock, which is tried without waiting and
 * fails when another run holds it. Files already absent are skipped; the lock is released only
 * when `lock` goes out of scope, after the directory sync that makes the removals durable.
 */
#include "app/state/forget.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "app/state/feed_lock.h"
#include "app/state/run_record.h"
#include "base/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/quote.h"

namespace app {

base::Result<std::vector<std::string>> forgetFeed(const std::string& timestampFile) {
  FeedLock lock;
  auto locked = lock.tryLock(timestampFile);
  if (!locked) return locked.error();
  if (!*locked)
    return base::Error(fmt::format("another run is handling the feed (its lock file {} is held)",
                                   base::quote(FeedLock::lockPath(timestampFile))));
  std::vector<std::string> removed;
  for (std::string& path : stateFiles(timestampFile)) {
    if (::unlink(path.c_str()) == 0) {
      removed.push_back(std::move(path));
      continue;
    }
    if (errno != ENOENT) return base::sysError("remove", path, errno);
  }
  // The directory is synced only when something was removed.
  if (!removed.empty()) {
    if (auto st = base::syncDir(base::dirPath(timestampFile)); !st) return st.error();
  }
  return removed;
}

}  // namespace app
