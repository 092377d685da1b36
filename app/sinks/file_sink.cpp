// The text digest sink.
//
// Entries are gathered in a buffer and written kFlushBytes at a time. Before
// an entry is taken, room for it is reserved on the disk (fallocate without
// changing the file's length), so that a full disk refuses the entry that no
// longer fits, as a write of that entry alone would, and the later write of
// the buffer cannot run out of space: the digest holds whole entries only,
// and an entry refused never reaches the sinks after this one. Where the
// file system cannot reserve space, each entry is written by itself. The
// room reserved and not used is given back when the sink closes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "app/sinks/digest_entry.h"
#include "app/sinks/sinks.h"
#include "base/file.h"
#include "base/quote.h"

namespace app {

namespace {

// The buffer is written once it holds this much.
constexpr std::size_t kFlushBytes = 64 << 10;
// Room is reserved this far ahead of what is needed, where the disk has it.
constexpr off_t kReserveAhead = 256 << 10;

class fileSink final : public articleSink {
 public:
  explicit fileSink(std::string filename) : filename_(std::move(filename)) {}

  base::Status Write(const article& a) override {
    if (!f_) {
      if (auto st = open(); !st) return st;
    }
    const std::size_t before = buf_.size();
    appendDigestEntry(buf_, a);
    if (!reserving_) {
      // Written by itself; the entry is its own buffer.
      ++taken_;
      return flush();
    }
    if (auto st = reserve(end_ + static_cast<off_t>(buf_.size())); !st) {
      buf_.resize(before);  // the entry is not taken
      return st;
    }
    ++taken_;
    if (buf_.size() >= kFlushBytes || !reserving_) return flush();
    return base::ok();
  }

  base::Status Close() override {
    if (!f_) return base::ok();
    auto st = flush();
    releaseReserve();
    if (settled_ != written_) {
      if (::fsync(f_.get()) != 0) {
        if (st) st = base::sysError("sync", filename_, errno);
      } else {
        settled_ = written_;
      }
    }
    if (int err = f_.close(); err != 0 && st) return base::sysError("close", filename_, err);
    return st;
  }

  std::int64_t Settled() const override { return settled_; }

  base::Status Sync() override {
    if (!f_ || settled_ == taken_) return base::ok();
    if (auto st = flush(); !st) return st;
    if (::fsync(f_.get()) != 0) return base::sysError("sync", filename_, errno);
    settled_ = written_;
    return base::ok();
  }

  std::string String() const override { return "file " + filename_; }

 private:
  base::Status open() {
    // Only a regular file (or a symbolic link to one) takes entries: a FIFO
    // or device there is refused instead of waited on.
    auto fd = base::openRegularFile(filename_, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (!fd) {
      return base::Error::wrap(
          fmt::format("error opening output file {}: {}", base::quote(filename_), fd.error().message()), fd.error());
    }
    f_ = base::FileDescriptor(*fd);
    struct stat st {};
    if (::fstat(f_.get(), &st) == 0) end_ = reserved_ = st.st_size;
    buf_.reserve(kFlushBytes + (8 << 10));
    return base::ok();
  }

  // Makes sure that the file has room up to `need`. A full disk fails with
  // "write <file>: No space left on device"; a file system that cannot
  // reserve turns the sink to writing each entry by itself.
  base::Status reserve(off_t need) {
    if (need <= reserved_) return base::ok();
    int err = 0;
    for (off_t upTo : {std::max(need, reserved_ + kReserveAhead), need}) {
      if (::fallocate(f_.get(), FALLOC_FL_KEEP_SIZE, reserved_, upTo - reserved_) == 0) {
        reserved_ = upTo;
        return base::ok();
      }
      err = errno;
      if (err != ENOSPC && err != EDQUOT) break;
    }
    if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL || err == ENODEV) {
      reserving_ = false;
      return base::ok();
    }
    return base::sysError("write", filename_, err);
  }

  // Writes the buffer. On a failure the part written is cut off again, so
  // that the entry written by a later run does not run on from a torn line;
  // the entries of the buffer are then lost to this run, which stops.
  base::Status flush() {
    if (buf_.empty()) return base::ok();
    const off_t end = ::lseek(f_.get(), 0, SEEK_END);
    auto st = base::writeAll(f_.get(), buf_, filename_);
    if (!st) {
      // The write error is the one reported; a failed cut leaves the torn entry.
      if (end >= 0) {
        [[maybe_unused]] const int cut = ::ftruncate(f_.get(), end);
      }
      buf_.clear();
      taken_ = written_;
      return st;
    }
    end_ = (end >= 0 ? end : end_) + static_cast<off_t>(buf_.size());
    buf_.clear();
    written_ = taken_;
    return base::ok();
  }

  // Gives back the room reserved beyond the end of the file.
  void releaseReserve() {
    if (reserved_ <= end_) return;
    if (::fallocate(f_.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, end_, reserved_ - end_) != 0) {
      [[maybe_unused]] const int cut = ::ftruncate(f_.get(), end_);
    }
    reserved_ = end_;
  }

  std::string filename_;
  base::FileDescriptor f_;
  std::string buf_;          // entries not yet written
  bool reserving_ = true;    // the file system reserves room
  off_t end_ = 0;            // the file's length as written
  off_t reserved_ = 0;       // room reserved up to here
  std::int64_t taken_ = 0;    // entries taken (written or in the buffer)
  std::int64_t written_ = 0;  // of them, written to the file
  std::int64_t settled_ = 0;  // of them, synced
};

}  // namespace

std::unique_ptr<articleSink> newFileSink(const std::string& filename) {
  return std::make_unique<fileSink>(filename);
}

}  // namespace app
