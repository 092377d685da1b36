#include "ftn/pkt.h"

#include <fcntl.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <optional>
#include <set>

#include "base/file.h"
#include "base/mutex.h"
#include "base/path.h"
#include "ftn/util.h"

namespace ftn {

namespace {

void put16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}

// Everything of `path` up to and including its last '/'; empty without one.
std::string_view dirPrefix(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The directory to sync after creating or moving `path`.
std::string dirToSync(std::string_view path) {
  std::string_view d = dirPrefix(path);
  return d.empty() ? std::string(".") : std::string(d);
}

// The numbers of the packet names handed out in this process, and the
// directories already looked at.
struct PktNumbers {
  base::Mutex mu;
  std::uint32_t last GUARDED_BY(mu) = 0;
  std::set<std::string, std::less<>> scanned GUARDED_BY(mu);
};

PktNumbers& pktNumbers() {
  static PktNumbers* n = new PktNumbers;
  return *n;
}

// The number of a packet name "xxxxxxxx.pkt" or "xxxxxxxx.pk_" (eight hex
// digits), if `name` is one.
std::optional<std::uint32_t> pktNumberOf(std::string_view name) {
  if (name.size() != 12 || (name.substr(8) != ".pkt" && name.substr(8) != ".pk_")) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : name.substr(0, 8)) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  return v;
}

// The highest number of the packets in `dir` that lie within a day after
// `clock`: the names an earlier run handed out ahead of its clock. Names far
// from the clock (another program's) are not followed.
std::uint32_t highestNearClock(const std::string& dir, std::uint32_t clock) {
  std::uint32_t high = 0;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return high;
  while (const dirent* e = ::readdir(d)) {
    auto v = pktNumberOf(e->d_name);
    if (v && *v >= clock && *v - clock <= kPktNameLeadSeconds) high = std::max(high, *v);
  }
  ::closedir(d);
  return high;
}

}  // namespace

std::uint32_t nextPktNumber(std::string_view dir, const base::Time& now) {
  const auto clock = static_cast<std::uint32_t>(now.sec);
  PktNumbers& n = pktNumbers();
  base::MutexLock lock(n.mu);
  if (!n.scanned.contains(dir)) {
    // One look at the directory per process, at its first packet there.
    n.last = std::max(n.last, highestNearClock(std::string(dir), clock));
    n.scanned.emplace(dir);
  }
  // The clock, or one past the last number when that is ahead of it (and
  // not so far ahead that it wrapped around).
  std::uint32_t v = clock;
  if (n.last >= clock && n.last - clock < 0xFFFFFFFFu) v = n.last + 1;
  n.last = v;
  return v;
}

PktHeader PktHeader::make(const FtnAddr& orig, const FtnAddr& dest, const base::Time& created,
                          std::string_view password) {
  PktHeader h;
  base::Civil c = created.civil();
  h.OrigNode = orig.Node;
  h.DestNode = dest.Node;
  h.Year = static_cast<std::uint16_t>(c.year);
  h.Month = static_cast<std::uint16_t>(c.month - 1);
  h.Day = static_cast<std::uint16_t>(c.day);
  h.Hour = static_cast<std::uint16_t>(c.hour);
  h.Minute = static_cast<std::uint16_t>(c.minute);
  h.Second = static_cast<std::uint16_t>(c.second);
  h.OrigNet = orig.Point != 0 ? 0xFFFF : orig.Net;
  h.DestNet = dest.Net;
  for (std::size_t i = 0; i < h.Password.size() && i < password.size(); ++i) h.Password[i] = password[i];
  h.OrigZone = orig.Zone;
  h.DestZone = dest.Zone;
  h.AuxNet = orig.Point != 0 ? orig.Net : 0;
  h.OrigZone2 = orig.Zone;
  h.DestZone2 = dest.Zone;
  h.OrigPoint = orig.Point;
  h.DestPnt = dest.Point;
  return h;
}

std::array<char, PktHeader::kSize> PktHeader::bytes() const {
  std::array<char, kSize> b{};
  char* p = b.data();
  const std::uint16_t first[] = {OrigNode, DestNode, Year, Month, Day, Hour, Minute, Second, Baud, PacketType, OrigNet, DestNet};
  for (std::uint16_t v : first) {
    put16(p, v);
    p += 2;
  }
  *p++ = static_cast<char>(ProdCodeL);
  *p++ = static_cast<char>(ProdVerH);
  for (char c : Password) *p++ = c;
  for (std::uint16_t v : {OrigZone, DestZone, AuxNet, CapValid}) {
    put16(p, v);
    p += 2;
  }
  *p++ = static_cast<char>(ProdCodeH);
  *p++ = static_cast<char>(ProdVerL);
  for (std::uint16_t v : {CapWord, OrigZone2, DestZone2, OrigPoint, DestPnt}) {
    put16(p, v);
    p += 2;
  }
  for (char c : ProdData) *p++ = c;
  return b;
}

base::Result<PktNames> genFileName(std::string_view name, CreatePktFlag flag) {
  PktNames n;
  if (flag & FlagNameIsDir) {
    std::string file = fmt::format("{:08x}.pkt", nextPktNumber(name, base::now()));
    n.pktname = name.empty() ? file : base::joinPath(name, file);
  } else {
    n.pktname = name;
  }
  n.createdName = n.pktname;
  if (flag & FlagAtomicCreation) {
    if (n.createdName.empty()) return base::Error("cannot create a packet under an empty file name");
    n.createdName.back() = '_';
  }
  return n;
}

Pkt::Pkt(PktHeader h, int fd, std::string finalName, std::string name)
    : pktHeader(h), file(fd), writer(fd, name), filename(std::move(finalName)), createdName(std::move(name)) {
  writer.setWriteback(kWritebackBytes);
}

base::Result<std::unique_ptr<Pkt>> CreatePktFile(std::string_view name, CreatePktFlag flag, const FtnAddr& orig,
                                                 const FtnAddr& dest, const base::Time& createTime,
                                                 std::string_view password) {
  PktHeader h = PktHeader::make(orig, dest, createTime, password);
  const bool excl = (flag & FlagNameIsDir) || (flag & FlagExcl);
  const int oflags = O_WRONLY | O_CREAT | O_CLOEXEC | (excl ? O_EXCL : O_TRUNC);
  for (;;) {
    auto names = genFileName(name, flag);
    if (!names) return names.error();
    int fd = ::open(names->createdName.c_str(), oflags, 0664);
    if (fd < 0) {
      int err = errno;
      if (err == EEXIST && (flag & FlagNameIsDir)) continue;  // taken: draw another name
      return base::sysError("open", names->createdName, err);
    }
    std::unique_ptr<Pkt> pkt(new Pkt(h, fd, std::move(names->pktname), std::move(names->createdName)));
    auto hb = h.bytes();
    if (auto st = pkt->writer.write(std::string_view(hb.data(), hb.size())); !st) {
      pkt->file.close();
      if (excl) ::unlink(pkt->createdName.c_str());
      return st.error();
    }
    return pkt;
  }
}

base::Status Pkt::moveToFinalName() {
  const std::string dir(dirPrefix(filename));
  std::string_view last = std::string_view(filename).substr(dir.size());
  auto dot = last.rfind('.');
  const std::string ext(dot == std::string_view::npos ? std::string_view() : last.substr(dot));
  std::string target = filename;
  for (;;) {
    auto existed = renameExcl(createdName, target);
    if (!existed) return existed.error();
    if (!*existed) {
      filename = std::move(target);
      return base::ok();
    }
    target = fmt::format("{}{:08x}{}", dir, nextPktNumber(dir, base::now()), ext);
  }
}

base::Status Pkt::Close() {
  if (!file || filename.empty()) return base::ok();
  base::Status st = writer.write(std::string_view("\0\0", 2));
  if (st) st = writer.flush();
  if (st && sync_ && ::fsync(file.get()) != 0) st = base::sysError("sync", createdName, errno);
  if (int err = file.close(); err != 0 && st) st = base::sysError("close", createdName, err);
  const bool temporary = createdName != filename;
  if (st && temporary) st = moveToFinalName();
  if (!st) {
    // A packet that never reached its final name is incomplete or unsynced:
    // it would never be tossed, so its space is given back at once.
    if (temporary) ::unlink(createdName.c_str());
    return st;
  }
  if (sync_) return base::syncDir(dirToSync(filename));
  return base::ok();
}

}  // namespace ftn
