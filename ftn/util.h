// File-system helpers of the FTN library.
//
// renameExcl moves a file to a new name without ever replacing what is
// there, also when another process creates the target at the same moment.
#pragma once

#include <string>

#include "base/result.h"

namespace ftn {

// Moves `oldName` to `newName` unless something (a file, a directory, a
// dangling symbolic link, anything) exists under `newName`.
//   true:  something existed under newName; nothing was moved.
//   false: the file was moved.
//   error: the status query or the move failed ("rename a b: ..."); nothing
//          was moved, except in one case: where the file system lacks a
//          rename that refuses an existing target, the move is a hard link
//          and an unlink, and a failing unlink ("remove a: ...") leaves the
//          file under both names.
// Safe to call from any thread.
base::Result<bool> renameExcl(const std::string& oldName, const std::string& newName);

// The move renameExcl falls back on where the file system refuses a
// no-replace rename: a hard link under newName (refused when it exists:
// true), then the removal of oldName. Exposed for tests.
base::Result<bool> linkAndUnlink(const std::string& oldName, const std::string& newName);

}  // namespace ftn
