#include "ftn/bufwriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ftn {

base::Status BufWriter::writeAll(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      err_ = base::sysError("write", path_, errno);
      return *err_;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return base::ok();
}

base::Status BufWriter::flush() {
  if (err_) return *err_;
  if (n_ == 0) return base::ok();
  auto st = writeAll(buf_.data(), n_);
  if (st) n_ = 0;
  return st;
}

base::Status BufWriter::write(std::string_view s) {
  if (err_) return *err_;
  while (s.size() > kSize - n_) {
    if (n_ == 0) {
      // Nothing buffered and more than a buffer's worth: straight to the file.
      return writeAll(s.data(), s.size());
    }
    std::size_t k = kSize - n_;
    std::memcpy(buf_.data() + n_, s.data(), k);
    n_ = kSize;
    s.remove_prefix(k);
    if (auto st = flush(); !st) return st;
  }
  std::memcpy(buf_.data() + n_, s.data(), s.size());
  n_ += s.size();
  return base::ok();
}

base::Result<std::span<char>> BufWriter::space() {
  if (err_) return *err_;
  if (n_ == kSize) {
    if (auto st = flush(); !st) return st.error();
  }
  return std::span<char>(buf_.data() + n_, kSize - n_);
}

}  // namespace ftn
