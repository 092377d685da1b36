/*
 * Slow paths of the buffered writer: putSlow tops up the buffer and flushes it, flushBuf hands the
 * buffered bytes to writeAll, and writeAll loops over write() until every byte is out, keeping the
 * first failure in err_ so that later calls stop at once.
 */
#include "ftn/bufwriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ftn {

bool BufWriter::writeAll(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      err_ = base::sysError("write", path_, errno);
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    written_ += static_cast<std::size_t>(w);
  }
#ifdef SYNC_FILE_RANGE_WRITE
  // written_ doubles as the file offset, which holds only because the writer starts at offset 0.
  if (writebackEvery_ > 0 && written_ - writebackFrom_ >= writebackEvery_) {
    (void)::sync_file_range(fd_, static_cast<off_t>(writebackFrom_), static_cast<off_t>(written_ - writebackFrom_),
                            SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = written_;
  }
#endif
  return true;
}

bool BufWriter::flushBuf() {
  if (err_) return false;
  if (n_ == 0) return true;
  if (!writeAll(buf_.data(), n_)) return false;
  n_ = 0;
  return true;
}

bool BufWriter::putSlow(std::string_view s) {
  if (err_) return false;
  // With 4000 bytes buffered and 200 arriving, 96 fill the buffer, it is flushed, and the other
  // 104 are buffered.
  while (s.size() > kSize - n_) {
    if (n_ == 0) return writeAll(s.data(), s.size());  // more than a buffer's worth: straight to the file
    std::size_t k = kSize - n_;
    std::memcpy(buf_.data() + n_, s.data(), k);
    n_ = kSize;
    s.remove_prefix(k);
    if (!flushBuf()) return false;
  }
  std::memcpy(buf_.data() + n_, s.data(), s.size());
  n_ += s.size();
  return true;
}

}  // namespace ftn
