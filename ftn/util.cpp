#include "ftn/util.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ftn {

namespace {

base::Error renameError(const std::string& oldName, const std::string& newName, int err) {
  return base::sysError("rename", oldName + " " + newName, err);
}

}  // namespace

base::Result<bool> linkAndUnlink(const std::string& oldName, const std::string& newName) {
  if (::link(oldName.c_str(), newName.c_str()) != 0) {
    if (errno == EEXIST) return true;
    return renameError(oldName, newName, errno);
  }
  if (::unlink(oldName.c_str()) != 0) return base::sysError("remove", oldName, errno);
  return false;
}

base::Result<bool> renameExcl(const std::string& oldName, const std::string& newName) {
  struct stat st;
  if (::lstat(newName.c_str(), &st) == 0) return true;
  if (errno != ENOENT) return base::sysError("stat", newName, errno);
  // The status query only spares a system call; the no-replace rename below
  // is what settles a race with another process creating newName.
  if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0) return false;
  int err = errno;
  if (err == EEXIST) return true;
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) return linkAndUnlink(oldName, newName);
  return renameError(oldName, newName, err);
}

}  // namespace ftn
