// FTN Type 2+ packet files.
//
// CreatePktFile creates a packet file without touching any existing file and
// writes its 58-byte header; WriteMessage appends packed echomail messages;
// Close writes the two-byte terminator and makes the packet durable and
// visible under its final name:
//
//   auto pkt = ftn::CreatePktFile("in", ftn::FlagNameIsDir | ftn::FlagAtomicCreation,
//                                 orig, dest, base::now(), "");
//   if (!pkt) return pkt.error();
//   ftn::Message m; ... ; m.SetCharset("CP866");
//   if (auto st = (*pkt)->WriteMessage(m); !st) ...
//   if (auto st = (*pkt)->Close(); !st) ...
//
// Everything after creation goes through one 4096-byte buffer, written
// strictly in order. With FlagAtomicCreation the packet exists only under a
// temporary name (the final name with its last byte replaced by "_") until
// Close has written, synced and closed it; Close then moves it with a rename
// that never replaces a file (the next name is taken while the final one is
// taken) and syncs the directory. When Close fails before the move,
// the temporary file is removed (a packet under its temporary name is never
// tossed, so it would only hold space); every failure is returned. A Pkt
// that is destroyed without Close closes its file and leaves it where it is.
//
// Packet names sort in the order of creation, within a process and across
// runs: eight hex digits, the clock's seconds since 1970, advanced past the
// last name handed out (nextPktNumber). A tosser that takes the packets of
// one second in name order tosses them as they were written.
//
// A Pkt belongs to one thread. Any number of threads may create, write and
// close their own packets in the same directory at once: names are settled
// by exclusive creation and the exclusive rename.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/result.h"
#include "base/time.h"
#include "ftn/bufwriter.h"
#include "ftn/ftnaddr.h"
#include "ftn/message.h"

namespace ftn {

// Creation options, a set of bits; other bits have no effect.
using CreatePktFlag = std::uint32_t;
// `name` is a directory: the packet gets the next name "xxxxxxxx.pkt" inside
// it (nextPktNumber), always created exclusively; a taken name means the next.
inline constexpr CreatePktFlag FlagNameIsDir = 1;
// Without FlagNameIsDir: fail when the file exists (else it is emptied).
inline constexpr CreatePktFlag FlagExcl = 2;
// Write under the temporary name; Close moves the packet to its final name.
inline constexpr CreatePktFlag FlagAtomicCreation = 4;

inline constexpr std::uint16_t productCode = 254;
inline constexpr std::size_t usernameSize = 36;  // names: 35 characters and a zero byte
inline constexpr std::size_t subjectSize = 72;   // subject: 71 characters and a zero byte

// The 58-byte Type 2+ packet header.
struct PktHeader {
  static constexpr std::size_t kSize = 58;
  std::uint16_t OrigNode = 0, DestNode = 0;
  std::uint16_t Year = 0, Month = 0, Day = 0;  // Month counts from 0
  std::uint16_t Hour = 0, Minute = 0, Second = 0;
  std::uint16_t Baud = 0, PacketType = 2;
  std::uint16_t OrigNet = 0, DestNet = 0;
  std::uint8_t ProdCodeL = productCode & 0xFF, ProdVerH = 0;
  std::array<char, 8> Password{};
  std::uint16_t OrigZone = 0, DestZone = 0, AuxNet = 0;
  std::uint16_t CapValid = 0x0100;
  std::uint8_t ProdCodeH = productCode >> 8, ProdVerL = 254;
  std::uint16_t CapWord = 0x0001;
  std::uint16_t OrigZone2 = 0, DestZone2 = 0, OrigPoint = 0, DestPnt = 0;
  std::array<char, 4> ProdData{};

  // The header for a packet from `orig` to `dest` created at `created` (its
  // calendar fields in the zone it carries) with at most 8 password bytes.
  static PktHeader make(const FtnAddr& orig, const FtnAddr& dest, const base::Time& created,
                        std::string_view password);
  // The 58 bytes, little-endian.
  std::array<char, kSize> bytes() const;
};

// The names of a packet: where it ends up and where it is created.
struct PktNames {
  std::string pktname;      // final name
  std::string createdName;  // name of creation (the temporary one with FlagAtomicCreation)
};

// How far ahead of the clock names handed out by an earlier run are followed.
inline constexpr std::uint32_t kPktNameLeadSeconds = 24 * 60 * 60;

// The number of the next packet name in `dir`: the clock's seconds since
// 1970 (`now`), or one past the last number handed out in this process when
// that is not behind the clock. At the first call for a directory, the
// packets found there numbered within kPktNameLeadSeconds after the clock
// (left by an earlier run that ran ahead of the clock) count as handed out.
// Thread-safe; every call gives a new number.
std::uint32_t nextPktNumber(std::string_view dir, const base::Time& now);

// The names for `name` and `flag`, taking the next number with FlagNameIsDir.
// Fails only for an empty final name with FlagAtomicCreation.
base::Result<PktNames> genFileName(std::string_view name, CreatePktFlag flag);

class Pkt {
 public:
  Pkt(const Pkt&) = delete;
  Pkt& operator=(const Pkt&) = delete;

  // Appends `msg` as a packed message: the 34-byte fixed part (type 2, the
  // nodes and nets of FromAddr and ToAddr, Attribute, cost 0, the date
  // "05 Mar 24  14:07:09" and a zero byte); ToName and FromName cut to 35
  // bytes and Subj to 71 (characters, in a single-byte set without
  // transliteration), each in the message's character set and zero-ended;
  // "AREA:<ECHO>" when Echo is set; one "\x01<name>: <value>" line per
  // header; the Text lines in the character set; every line ended by a
  // carriage return; a zero byte.
  // Needs SetCharset to have succeeded on `msg` and the packet to be open.
  // The first error stops the write; what was written stays. Errors of the
  // file are returned unchanged, and every later write returns the same one.
  base::Status WriteMessage(const Message& msg);

  // Terminates, flushes, syncs and closes the file, moves it to its final
  // name when created under another one, and syncs the directory. A failure
  // before the move removes the temporary file. A second Close does nothing
  // and succeeds.
  base::Status Close();

  // The final name, also while the packet is open.
  const std::string& String() const { return filename; }

  // With false, Close neither syncs the file nor its directory: for scratch
  // output and measurements only. Default true. While syncing is on, the
  // written data is handed to the kernel's writeback every few megabytes,
  // so that the sync at Close has less to wait for.
  void SetSync(bool sync) {
    sync_ = sync;
    writer.setWriteback(sync ? kWritebackBytes : 0);
  }

  const PktHeader& header() const { return pktHeader; }
  bool isOpen() const { return static_cast<bool>(file); }

 private:
  friend base::Result<std::unique_ptr<Pkt>> CreatePktFile(std::string_view, CreatePktFlag, const FtnAddr&,
                                                          const FtnAddr&, const base::Time&, std::string_view);
  Pkt(PktHeader h, int fd, std::string finalName, std::string createdName);
  base::Status moveToFinalName();

  static constexpr std::size_t kWritebackBytes = 4 * 1024 * 1024;

  PktHeader pktHeader;
  base::FileDescriptor file;
  BufWriter writer;
  std::string filename;     // final name
  std::string createdName;  // name the file was created under
  bool sync_ = true;
};

// Creates a packet (see the flags above) from `orig` to `dest`, created at
// `createTime`, with `password` (its first 8 bytes are used). Errors are the
// file system's ("open d/1a2b3c4d.pk_: Permission denied"); no file is left
// and no Pkt exists then.
base::Result<std::unique_ptr<Pkt>> CreatePktFile(std::string_view name, CreatePktFlag flag, const FtnAddr& orig,
                                                 const FtnAddr& dest, const base::Time& createTime,
                                                 std::string_view password);

}  // namespace ftn
