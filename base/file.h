// Whole-file reading and small file-system helpers. Errors name the
// operation and the path: "open x.yaml: No such file or directory".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

Result<std::string> readFile(const std::string& path);

// Opens `path` with `flags` (O_CLOEXEC is added), following symbolic links,
// and accepts only a regular file: a FIFO, device, socket or directory fails
// with "open <path>: not a regular file" and is never waited on (the open
// does not block, and a non-regular file is refused before it is opened when
// it already exists). With O_CREAT a missing file is created with `mode`.
// The descriptor returned is in blocking mode; the caller closes it.
Result<int> openRegularFile(const std::string& path, int flags, unsigned mode = 0644);

// Reads a regular file (as openRegularFile) of at most `limit` bytes; a
// larger one fails with "read <path>: larger than <limit> bytes".
Result<std::string> readSmallFile(const std::string& path, std::size_t limit);

// Where `path` leads: symbolic links of its last element followed (relative
// targets taken from the link's directory), at most 40 of them, else
// "open <path>: Too many levels of symbolic links". The result may name a
// file that does not exist yet (a dangling link's target). Only the last
// element is resolved; directories on the way are left as written.
Result<std::string> resolveLinks(const std::string& path);

// An open file descriptor, closed when the holder goes away.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& o) noexcept : fd_(o.release()) {}
  FileDescriptor& operator=(FileDescriptor&& o) noexcept;
  ~FileDescriptor();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor now; the errno of a failed close, else 0.
  int close();

 private:
  int fd_ = -1;
};

// Writes all of `data` to `fd`, retrying short writes and EINTR. The error
// names `path`: "write x: No space left on device".
Status writeAll(int fd, std::string_view data, const std::string& path);

// Replaces the file at `path` by one holding `data`, atomically: writes a new
// "<file>.tmp" (mode 0644, created exclusively, never through a symbolic
// link; whatever stands under that name is removed first), syncs it, renames
// it over the file and syncs the directory, so a crash leaves either the old
// or the new content. A symbolic link at `path` is kept and the file it leads
// to is replaced; anything but a regular file there is refused ("open
// <path>: not a regular file"). The temporary file is removed on failure.
// Replacements of one path never overlap, within the process.
Status replaceFile(const std::string& path, std::string_view data);

// Flushes the directory entry list of `dir` to stable storage (fsync of the
// directory). File systems that cannot sync a directory count as success.
Status syncDir(const std::string& dir);

// True when `path` names an existing directory (following symbolic links).
bool isDirectory(const std::string& path);

}  // namespace base
