#include "app/timestamp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "app/feed/dates.h"
#include "base/file.h"
#include "base/path.h"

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

base::Result<base::Time> loadTimestamp(const std::string& path) {
  auto data = base::readFile(path);
  if (!data) return data.error();
  std::string_view text = *data;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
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
  const std::string tmp = path + ".tmp";
  std::lock_guard<std::mutex> lock(lockFor(path));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return base::sysError("open", tmp, errno);
  auto st = base::writeAll(fd, line, tmp);
  if (st && ::fsync(fd) != 0) st = base::sysError("sync", tmp, errno);
  if (::close(fd) != 0 && st) st = base::sysError("close", tmp, errno);
  if (!st) {
    ::unlink(tmp.c_str());
    return st;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return base::sysError("rename", tmp + " " + path, err);
  }
  // Make the rename itself durable.
  int dfd = ::open(base::dirPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return base::ok();
}

}  // namespace app
