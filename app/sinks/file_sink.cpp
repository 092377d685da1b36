// The text digest sink.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "app/sinks/digest_entry.h"
#include "app/sinks/sinks.h"
#include "base/file.h"
#include "base/quote.h"

namespace app {

namespace {

class fileSink final : public articleSink {
 public:
  explicit fileSink(std::string filename) : filename_(std::move(filename)) {}

  base::Status Write(const article& a) override {
    if (!f_) {
      // Only a regular file (or a symbolic link to one) takes entries: a FIFO
      // or device there is refused instead of waited on.
      auto fd = base::openRegularFile(filename_, O_WRONLY | O_APPEND | O_CREAT, 0644);
      if (!fd) {
        return base::Error::wrap(
            fmt::format("error opening output file {}: {}", base::quote(filename_), fd.error().message()),
            fd.error());
      }
      f_ = base::FileDescriptor(*fd);
    }
    std::string& entry = entry_;  // one buffer for every entry
    entry.clear();
    appendDigestEntry(entry, a);
    // A digest holds whole entries only: when the disk fills in the middle of
    // one, the part written is cut off again, so that the entry written by a
    // later run does not run on from a torn line.
    const off_t end = ::lseek(f_.get(), 0, SEEK_END);
    auto st = base::writeAll(f_.get(), entry, filename_);
    if (!st && end >= 0) {
      // The write error is the one reported; a failed cut leaves the torn entry.
      [[maybe_unused]] const int cut = ::ftruncate(f_.get(), end);
    }
    if (st) ++written_;
    return st;
  }

  base::Status Close() override {
    auto synced = Sync();
    if (int err = f_.close(); err != 0 && synced) return base::sysError("close", filename_, err);
    return synced;
  }

  std::int64_t Settled() const override { return settled_; }

  base::Status Sync() override {
    if (!f_ || settled_ == written_) return base::ok();
    if (::fsync(f_.get()) != 0) return base::sysError("sync", filename_, errno);
    settled_ = written_;
    return base::ok();
  }

  std::string String() const override { return "file " + filename_; }

 private:
  std::string filename_;
  base::FileDescriptor f_;
  std::string entry_;
  std::int64_t written_ = 0;  // entries written
  std::int64_t settled_ = 0;  // of them, synced
};

}  // namespace

std::unique_ptr<articleSink> newFileSink(const std::string& filename) {
  return std::make_unique<fileSink>(filename);
}

}  // namespace app
