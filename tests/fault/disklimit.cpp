/*
 * Limits the free space a test's output directory offers, in one of two ways. In tmpfs mode,
 * Create mounts a roomy tmpfs, which needs root. setFree then grows it by a remount if needed and
 * fills it with a zero file until exactly the page-rounded budget is free; lift deletes that file,
 * and the destructor unmounts. In preload mode nothing is mounted: setFree and lift only record
 * the budget, and while a limit is set env hands the child an LD_PRELOAD shim naming the directory
 * and byte budget. Call Create first, then setFree or lift before each child run, taking env for
 * that child.
 */
#include "disklimit.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/error.h"

namespace qvtest {

namespace {

constexpr std::size_t kPage = 4096;
// 16 << 20 is 16 MiB.
constexpr std::size_t kRoomy = 16u << 20;  // a tmpfs with room for every test's outputs
// Starts with a slash because it is appended to the directory path.
const char* const kFiller = "/.filler";

base::Result<std::size_t> freeBytes(const std::string& dir) {
  struct statvfs vs {};
  if (::statvfs(dir.c_str(), &vs) != 0) return base::sysError("statvfs", dir, errno);
  // f_bavail counts the blocks open to unprivileged writers, multiplied by the fragment size.
  return static_cast<std::size_t>(vs.f_bavail) * vs.f_frsize;
}

base::Result<std::size_t> totalBytes(const std::string& dir) {
  struct statvfs vs {};
  if (::statvfs(dir.c_str(), &vs) != 0) return base::sysError("statvfs", dir, errno);
  return static_cast<std::size_t>(vs.f_blocks) * vs.f_frsize;
}

// Writes `n` zero bytes into a new file at `path`; a full disk ends it early.
base::Status writeFiller(const std::string& path, std::size_t n) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return base::sysError("open", path, errno);
  static const char zeros[65536] = {};
  while (n > 0) {
    // Writes at most 64 KiB at a time; a short write is handled by subtracting what was written.
    ssize_t w = ::write(fd, zeros, n < sizeof zeros ? n : sizeof zeros);
    if (w < 0) {
      if (errno == EINTR) continue;
      // ENOSPC ends the loop without error: a full disk is as good as the requested size.
      if (errno == ENOSPC) break;
      int err = errno;
      ::close(fd);
      return base::sysError("write", path, err);
    }
    n -= static_cast<std::size_t>(w);
  }
  ::close(fd);
  return base::ok();
}

}  // namespace

const char* diskModeName(DiskMode m) { return m == DiskMode::kTmpfs ? "tmpfs" : "preload"; }

base::Result<std::unique_ptr<DiskLimit>> DiskLimit::Create(DiskMode mode, const std::string& dir) {
  // An existing directory is accepted.
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return base::sysError("mkdir", dir, errno);
  char real[PATH_MAX];
  // The canonical absolute path is what gets mounted on and passed to the shim.
  if (::realpath(dir.c_str(), real) == nullptr) return base::sysError("realpath", dir, errno);
  std::unique_ptr<DiskLimit> d(new DiskLimit(mode, real));
  if (mode == DiskMode::kPreload) {
    // Preload mode needs only a readable shim file.
    if (::access(QV_ENOSPC_SHIM, R_OK) != 0) return base::sysError("access", QV_ENOSPC_SHIM, errno);
    return d;
  }
  if (::geteuid() != 0) return base::Error("not root, so no tmpfs can be mounted");
  const std::string opts = "size=" + std::to_string(kRoomy) + ",mode=0755";
  if (::mount("tmpfs", d->dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts.c_str()) != 0)
    return base::Error(std::string("cannot mount a tmpfs on ") + d->dir_ + ": " + std::strerror(errno));
  d->mounted_ = true;
  return d;
}

DiskLimit::~DiskLimit() {
  // If unmounting fails, a lazy detach is tried; its result is ignored, since a destructor cannot
  // report it.
  if (mounted_ && ::umount(dir_.c_str()) != 0) ::umount2(dir_.c_str(), MNT_DETACH);
}

base::Status DiskLimit::remount(std::size_t sizeBytes) {
  const std::string opts = "size=" + std::to_string(sizeBytes);
  if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, opts.c_str()) != 0)
    return base::Error(std::string("cannot remount the tmpfs on ") + dir_ + ": " + std::strerror(errno));
  return base::ok();
}

base::Status DiskLimit::setFree(std::size_t bytes) {
  limited_ = true;
  budget_ = bytes;
  if (mode_ == DiskMode::kPreload) return base::ok();

  const std::string filler = dir_ + kFiller;
  ::unlink(filler.c_str());
  // Rounded down to whole pages: 10000 bytes becomes 8192.
  const std::size_t want = bytes / kPage * kPage;
  auto free = freeBytes(dir_);
  if (!free) return free.error();
  if (*free < want) {
    auto total = totalBytes(dir_);
    if (!total) return total.error();
    // Too little room, so the tmpfs grows by the shortfall: 16 MiB total with 1 MiB free and 4 MiB
    // wanted remounts it at 19 MiB.
    if (auto st = remount(*total + (want - *free)); !st) return st;
    free = freeBytes(dir_);
    if (!free) return free.error();
  }
  if (*free > want) {
    // The filler takes up everything above the budget.
    if (auto st = writeFiller(filler, *free - want); !st) return st;
  }
  auto now = freeBytes(dir_);
  if (!now) return now.error();
  // The exact figure is checked, so a test never runs with a different budget than asked.
  if (*now != want)
    return base::Error("the tmpfs on " + dir_ + " has " + std::to_string(*now) + " bytes free, not " +
                       std::to_string(want));
  return base::ok();
}

base::Status DiskLimit::lift() {
  limited_ = false;
  if (mode_ == DiskMode::kPreload) return base::ok();
  const std::string filler = dir_ + kFiller;
  if (::unlink(filler.c_str()) != 0 && errno != ENOENT) return base::sysError("unlink", filler, errno);
  auto total = totalBytes(dir_);
  if (!total) return total.error();
  // A tmpfs grown by setFree keeps its larger size; only one below kRoomy is enlarged.
  if (*total < kRoomy) return remount(kRoomy);
  return base::ok();
}

std::vector<std::pair<std::string, std::string>> DiskLimit::env() const {
  // Without a preload limit the child's environment is left as it is.
  if (mode_ != DiskMode::kPreload || !limited_) return {};
  // The preloaded library comes before a sanitizer runtime in the load
  // order; tell AddressSanitizer that this is intended.
  std::string asan = "verify_asan_link_order=0";
  // An existing ASAN_OPTIONS is kept, with the new option appended after a colon.
  if (const char* old = std::getenv("ASAN_OPTIONS"); old && *old) asan = std::string(old) + ":" + asan;
  return {{"LD_PRELOAD", QV_ENOSPC_SHIM},
          {"QV_ENOSPC_DIR", dir_},
          {"QV_ENOSPC_BYTES", std::to_string(budget_)},
          {"ASAN_OPTIONS", asan}};
}

}  // namespace qvtest
