#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "base/mutex.h"
#include "base/path.h"

namespace base {

Result<std::string> readFile(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return sysError("open", path, errno);
  std::string data;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("read", path, errno);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  if (int err = fd.close(); err != 0) return sysError("close", path, err);
  return data;
}

Status writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("write", path, errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok();
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() { close(); }

int FileDescriptor::close() {
  if (fd_ < 0) return 0;
  int fd = release();
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

namespace {

Error notRegular(const std::string& path) { return Error("open " + path + ": not a regular file"); }

}  // namespace

Result<int> openRegularFile(const std::string& path, int flags, unsigned mode) {
  // An existing FIFO or device is refused before it is opened: opening some
  // devices has effects of their own.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return notRegular(path);
  FileDescriptor fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode)));
  if (!fd) {
    // A FIFO without a reader (ENXIO), or a directory opened for writing.
    if (errno == ENXIO || errno == EISDIR) return notRegular(path);
    return sysError("open", path, errno);
  }
  // It may have been replaced between the two looks.
  if (::fstat(fd.get(), &st) != 0) return sysError("stat", path, errno);
  if (!S_ISREG(st.st_mode)) return notRegular(path);
  int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return sysError("fcntl", path, errno);
  return fd.release();
}

Result<std::string> readSmallFile(const std::string& path, std::size_t limit) {
  auto opened = openRegularFile(path, O_RDONLY);
  if (!opened) return opened.error();
  FileDescriptor fd(*opened);
  // Room for the file's present size (and one byte to see it grew), never
  // the whole limit at once: a large limit costs nothing for a small file.
  struct stat st {};
  std::size_t room = limit + 1;
  if (::fstat(fd.get(), &st) == 0 && st.st_size >= 0 && static_cast<std::size_t>(st.st_size) < limit)
    room = static_cast<std::size_t>(st.st_size) + 1;
  std::string data(room, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == data.size()) {
      if (data.size() > limit) break;
      data.resize(std::min(limit + 1, data.size() * 2));
    }
    ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("read", path, errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) return Error("read " + path + ": larger than " + std::to_string(limit) + " bytes");
  data.resize(got);
  if (int err = fd.close()) return sysError("close", path, err);
  return data;
}

Result<std::string> resolveLinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    if (hops == 40) return sysError("open", path, ELOOP);
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n < 0) return sysError("readlink", p, errno);
    if (static_cast<std::size_t>(n) >= target.size()) continue;  // grew meanwhile: read it again
    target.resize(static_cast<std::size_t>(n));
    if (target.empty() || target[0] != '/') {
      auto slash = p.rfind('/');
      if (slash != std::string::npos) target = p.substr(0, slash + 1) + target;
    }
    p = std::move(target);
  }
}

namespace {

// Replacements of one file never overlap, while those of different files
// (each with its own fsyncs) do not wait on each other.
// Each mutex guards its file on disk; the map's mutex guards the map.
base::Mutex& lockFor(const std::string& path) {
  struct Locks {
    base::Mutex mu;
    std::map<std::string, base::Mutex> byPath GUARDED_BY(mu);
  };
  static auto* locks = new Locks;
  base::MutexLock lock(locks->mu);
  return locks->byPath[path];
}

}  // namespace

Status replaceFile(const std::string& path, std::string_view data) {
  base::MutexLock lock(lockFor(path));
  // A symbolic link at `path` stays: the file it leads to is replaced.
  auto resolved = resolveLinks(path);
  if (!resolved) return resolved.error();
  const std::string& target = *resolved;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return notRegular(path);

  // The temporary file is always a new one of our own: whatever is found
  // under its name (a file left by an interrupted save, a symbolic link
  // planted there) is removed, never opened or followed.
  const std::string tmp = target + ".tmp";
  FileDescriptor fd;
  for (int attempt = 0; !fd; ++attempt) {
    fd = FileDescriptor(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd) break;
    int err = errno;
    if (err != EEXIST || attempt == 3 || ::unlink(tmp.c_str()) != 0) return sysError("open", tmp, err);
  }
  auto written = writeAll(fd.get(), data, tmp);
  if (written && ::fsync(fd.get()) != 0) written = sysError("sync", tmp, errno);
  if (int err = fd.close(); err != 0 && written) written = sysError("close", tmp, err);
  if (!written) {
    ::unlink(tmp.c_str());
    return written;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return sysError("rename", tmp + " " + target, err);
  }
  // Make the rename itself durable; the file is in place either way.
  [[maybe_unused]] const Status synced = syncDir(dirPath(target));
  return ok();
}

Status syncDir(const std::string& dir) {
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return sysError("open", dir, errno);
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) return sysError("sync", dir, errno);
  return ok();
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace base
