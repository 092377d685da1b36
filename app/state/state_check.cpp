#include "app/state/state_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "app/state/undated.h"
#include "base/error.h"
#include "base/file.h"
#include "base/path.h"

namespace app {

namespace {

base::Status checkReplaceable(const std::string& path) {
  auto resolved = base::resolveLinks(path);
  if (!resolved) return resolved.error();
  const std::string& target = *resolved;
  const std::string dir = base::dirPath(target);
  // AT_EACCESS tests with the effective IDs; creating the temporary file and renaming it need both
  // write and search permission.
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    const int err = errno;
    return base::Error(fmt::format("cannot write in the directory {}: {}", dir, std::strerror(err)), err);
  }
  const std::string tmp = target + ".tmp";
  struct stat st {};
  // lstat sees a symbolic link named ".tmp" itself, so it is unlinked, not followed; a file gone
  // in between (ENOENT) is not an error.
  if (::lstat(tmp.c_str(), &st) == 0 && ::unlink(tmp.c_str()) != 0 && errno != ENOENT)
    return base::sysError("remove", tmp, errno);
  return base::ok();
}

}  // namespace

base::Status checkStateStorable(const std::string& timestampFile) {
  // The seen file is checked only once the timestamp file passes.
  if (auto st = checkReplaceable(timestampFile); !st) return st;
  return checkReplaceable(seenPath(timestampFile));
}

}  // namespace app
