/*
 * Each log entry is formatted in full before the lock is taken and is then written to the current
 * descriptor, so the lock covers only the write.
 */
#include "base/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "base/mutex.h"
#include "base/time.h"

namespace base {

namespace {
Mutex gMu;
int gFd GUARDED_BY(gMu) = 2;

void writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}
}  // namespace

void logLine(std::string_view message) {
  Civil c = now().civil();
  std::string entry = fmt::format("{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d} ", c.year, c.month,
                                  c.day, c.hour, c.minute, c.second);
  entry.append(message);
  // An empty message still ends its entry with a line feed.
  if (message.empty() || message.back() != '\n') entry.push_back('\n');
  MutexLock lock(gMu);
  writeAll(gFd, entry.data(), entry.size());
}

void fatal(std::string_view message) {
  logLine(message);
  // _Exit skips atexit handlers and stream flushes, but the entry was already written straight to
  // the descriptor.
  std::_Exit(1);
}

void setLogFd(int fd) {
  MutexLock lock(gMu);
  gFd = fd;
}

}  // namespace base
