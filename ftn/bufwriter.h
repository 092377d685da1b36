// A buffered writer over an open file descriptor.
//
// Bytes collect in a 4096-byte buffer, which is passed on to the file each
// time it fills and on flush(). The first failure of the file is kept: every
// later write or flush fails with the same error ("write <path>: ..."). The
// writer does not own the descriptor. Not thread-safe; one owner.
//
// The put* calls are the cheap form for hot paths: they return false once
// the writer has failed, and status() then gives the error.
//
// With setWriteback(n), every n bytes passed on to the file are also handed
// to the kernel's writeback at once (sync_file_range, where there is one),
// so that a later fsync has little left to wait for. Only a hint: it
// changes neither the bytes nor the errors.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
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

  bool put(std::string_view s) {
    if (s.size() <= kSize - n_ && !err_) {
      std::memcpy(buf_.data() + n_, s.data(), s.size());
      n_ += s.size();
      return true;
    }
    return putSlow(s);
  }
  bool putByte(char c) {
    if (n_ < kSize && !err_) {
      buf_[n_++] = c;
      return true;
    }
    return putSlow(std::string_view(&c, 1));
  }

  base::Status write(std::string_view s) { return put(s) ? base::ok() : status(); }
  base::Status writeByte(char c) { return putByte(c) ? base::ok() : status(); }

  // Filling the buffer in place: avail() free bytes (none once failed) at
  // tail(); commit() the bytes used. makeRoom() flushes a full buffer and
  // returns false once the writer has failed.
  std::size_t avail() const { return err_ ? 0 : kSize - n_; }
  char* tail() { return buf_.data() + n_; }
  void commit(std::size_t n) { n_ += n; }
  bool makeRoom() { return n_ < kSize ? !err_ : flushBuf(); }

  // Passes the buffered bytes on to the file.
  base::Status flush() { return flushBuf() ? base::ok() : status(); }

  // Starts writeback after every `bytes` written (0: never). The writer
  // must start at offset 0 of the file.
  void setWriteback(std::size_t bytes) { writebackEvery_ = bytes; }

  // The kept failure, or success.
  base::Status status() const {
    if (err_) return *err_;
    return base::ok();
  }
  const base::Error* error() const { return err_ ? &*err_ : nullptr; }
  std::size_t buffered() const { return n_; }

 private:
  bool putSlow(std::string_view s);
  bool flushBuf();
  bool writeAll(const char* p, std::size_t n);

  int fd_;
  std::string path_;
  std::size_t n_ = 0;
  std::size_t written_ = 0;         // bytes passed on to the file
  std::size_t writebackFrom_ = 0;   // start of the bytes not yet handed to writeback
  std::size_t writebackEvery_ = 0;
  std::optional<base::Error> err_;
  std::array<char, kSize> buf_;
};

}  // namespace ftn
