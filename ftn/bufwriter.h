// A buffered writer over an open file descriptor.
//
// Bytes collect in a 4096-byte buffer, which is passed on to the file each
// time it fills and on flush(). The first failure of the file is kept: every
// later write or flush returns the same error ("write <path>: ..."). The
// writer does not own the descriptor. Not thread-safe; one owner.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ftn {

class BufWriter {
 public:
  static constexpr std::size_t kSize = 4096;

  // `path` only names the file in error messages.
  BufWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  BufWriter(const BufWriter&) = delete;
  BufWriter& operator=(const BufWriter&) = delete;

  base::Status write(std::string_view s);
  base::Status writeByte(char c) {
    if (err_) return *err_;
    if (n_ == kSize) {
      if (auto st = flush(); !st) return st;
    }
    buf_[n_++] = c;
    return base::ok();
  }

  // Free space at the end of the buffer for filling in place, at least one
  // byte (the buffer is flushed first when full); commit() the bytes used.
  base::Result<std::span<char>> space();
  void commit(std::size_t n) { n_ += n; }

  // Passes the buffered bytes on to the file.
  base::Status flush();

  // The kept failure, or nullptr.
  const base::Error* error() const { return err_ ? &*err_ : nullptr; }
  std::size_t buffered() const { return n_; }

 private:
  base::Status writeAll(const char* p, std::size_t n);

  int fd_;
  std::string path_;
  std::size_t n_ = 0;
  std::optional<base::Error> err_;
  std::array<char, kSize> buf_;
};

}  // namespace ftn
