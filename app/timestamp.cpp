#include "app/timestamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "app/feed/dates.h"
#include "base/file.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/utf8.h"

namespace app {

std::string formatTimestamp(const base::Time& t) {
  std::string s = base::formatRfc1123Z(t);
  if (t.nsec != 0) {
    std::string frac = fmt::format(".{:09d}", t.nsec);
    while (frac.back() == '0') frac.pop_back();
    s.insert(s.size() - 6, frac);  // right after the seconds, before " +hhmm"
  }
  return s;
}

namespace {

// A stored line is at most 41 bytes ("Mon, 02 Jan 2006 15:04:05.123456789
// -0700"); anything beyond a few KiB is not a timestamp file, and a text that
// cannot be read is quoted in the log by its first characters only.
constexpr std::size_t kMaxFileBytes = 4096;
constexpr std::size_t kMaxQuotedBytes = 64;

}  // namespace

base::Result<base::Time> loadTimestamp(const std::string& path) {
  auto data = base::readSmallFile(path, kMaxFileBytes);
  if (!data) return data.error();
  std::string_view text = *data;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.size() > kMaxQuotedBytes) {
    std::string_view shown = text.substr(0, base::utf8::prefixBytes(text, kMaxQuotedBytes));
    return base::Error(fmt::format("cannot read {}... ({} bytes) as a date like {}", base::quote(shown),
                                   text.size(), base::quote("Mon, 02 Jan 2006 15:04:05 -0700")));
  }
  return feeds::parseRfc1123Z(text);
}

namespace {

// Feeds may share a timestamp file: writes to one file never overlap, while
// writes to different files (each with its own fsyncs) do not wait on each
// other.
std::mutex& lockFor(const std::string& path) {
  static std::mutex mapMu;
  static auto* locks = new std::map<std::string, std::mutex>;
  std::lock_guard<std::mutex> lock(mapMu);
  return (*locks)[path];
}

}  // namespace

base::Status saveTimestamp(const std::string& path, const base::Time& t) {
  const std::string line = formatTimestamp(t) + "\n";
  std::lock_guard<std::mutex> lock(lockFor(path));
  // A symbolic link at `path` stays: the file it leads to is replaced.
  auto resolved = base::resolveLinks(path);
  if (!resolved) return resolved.error();
  const std::string& target = *resolved;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return base::Error("open " + path + ": not a regular file");

  // The temporary file is always a new one of our own: whatever is found
  // under its name (a file left by an interrupted save, a symbolic link
  // planted there) is removed, never opened or followed.
  const std::string tmp = target + ".tmp";
  base::FileDescriptor fd;
  for (int attempt = 0; !fd; ++attempt) {
    fd = base::FileDescriptor(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd) break;
    int err = errno;
    if (err != EEXIST || attempt == 3 || ::unlink(tmp.c_str()) != 0) return base::sysError("open", tmp, err);
  }
  auto st2 = base::writeAll(fd.get(), line, tmp);
  if (st2 && ::fsync(fd.get()) != 0) st2 = base::sysError("sync", tmp, errno);
  if (int err = fd.close(); err != 0 && st2) st2 = base::sysError("close", tmp, err);
  if (!st2) {
    ::unlink(tmp.c_str());
    return st2;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return base::sysError("rename", tmp + " " + target, err);
  }
  // Make the rename itself durable.
  base::FileDescriptor dir(::open(base::dirPath(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
  return base::ok();
}

}  // namespace app
