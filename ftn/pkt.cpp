#include "ftn/pkt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>

#include "base/file.h"
#include "base/path.h"
#include "ftn/random.h"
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

}  // namespace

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
    std::string file = fmt::format("{:08x}.pkt", randUint32());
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
    target = fmt::format("{}{:08x}{}", dir, randUint32(), ext);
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
