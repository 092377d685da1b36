#include "app/state/feed_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "base/file.h"

namespace app {

base::Result<bool> FeedLock::tryLock(const std::string& timestampFile) {
  const std::string path = lockPath(timestampFile);
  base::FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  // Opened for writing even when it exists: a run that may not write beside
  // the timestamp file could not store what it posts, so it does not run.
  if (!fd) return base::sysError("open", path, errno);
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return base::sysError("lock", path, errno);
  }
  fd_ = std::move(fd);  // closing it releases the lock
  return true;
}

}  // namespace app
