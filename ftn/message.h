// An echomail message being composed, with its control lines.
//
// The caller fills the fields, then adds the control lines, usually in this
// order: GenMsgIdFromString or GenMsgId, SetPid, SetCharset, SetTzutc,
// SetTearLine, SetOrigin, AppendSeenbyAndPath; Pkt::WriteMessage then packs
// it into a packet. MSGID, PID, CHRS and TZUTC are entries of `Headers`
// (written as kludge lines: byte 01 hex, name, ": ", value, carriage
// return); the tearline, origin, SEEN-BY and PATH lines are lines of `Text`.
// Texts are UTF-8; where characters are counted or cut they are code points,
// each byte that is not part of valid UTF-8 counting as one.
// Only SetCharset can fail. A Message belongs to one thread; GenMsgId draws
// from the library's shared random source, which has its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/time.h"
#include "ftn/charset.h"
#include "ftn/ftnaddr.h"

namespace ftn {

// Attribute bits of a message.
inline constexpr std::uint16_t MsgPrivate = 1;
inline constexpr std::uint16_t MsgCrash = 2;
inline constexpr std::uint16_t MsgRead = 4;
inline constexpr std::uint16_t MsgSent = 8;
inline constexpr std::uint16_t MsgFile = 16;
inline constexpr std::uint16_t MsgFwd = 32;
inline constexpr std::uint16_t MsgOrphan = 64;
inline constexpr std::uint16_t MsgKill = 128;
inline constexpr std::uint16_t MsgLocal = 256;
inline constexpr std::uint16_t MsgHold = 512;
inline constexpr std::uint16_t MsgX2 = 1024;
inline constexpr std::uint16_t MsgFreq = 2048;
inline constexpr std::uint16_t MsgRreq = 4096;
inline constexpr std::uint16_t MsgRrct = 8192;
inline constexpr std::uint16_t MsgAreq = 16384;
inline constexpr std::uint16_t MsgUreq = 32768;


// Control lines by name, one value per name. Setting a name again replaces
// its value in place; iteration gives the names in the order first set.
class HeaderTable {
 public:
  using Entry = std::pair<std::string, std::string>;

  void Set(std::string_view name, std::string value);
  // The value of `name`, or nullptr.
  const std::string* Get(std::string_view name) const;

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

struct Message {
  std::string FromName;
  FtnAddr FromAddr;  // every address-bearing control line uses it
  std::string ToName;
  FtnAddr ToAddr;
  base::Time Datetime;  // written in the zone it carries
  std::uint16_t Attribute = 0;
  std::string Subj;
  std::string Echo;  // echo area; empty for none
  HeaderTable Headers;
  std::vector<std::string> Text;  // body lines, without line ends
  std::optional<Charmap> charmap;  // set by SetCharset
  // Characters the character set lacks are first replaced by their plain
  // form (see ftn/charset.h); without it they become 1A hex at once.
  bool Transliterate = false;
  // The language of the names, subject and text ("de", "ru-RU"), when
  // known: a hint for transliteration (German umlauts as ae, oe, ue).
  std::string Language;
  // What byte 8D (a soft carriage return to some readers) becomes in the
  // names, subject and text (see ftn/charset.h).
  SoftCr softCr = SoftCr::Keep;

  // MSGID "<String4d of FromAddr> <8 hex digits>" from a random value.
  void GenMsgId();
  // MSGID from the CRC-32 (zlib's) of `s`: the same sender and `s` always
  // give the same identifier.
  void GenMsgIdFromString(std::string_view s);
  // PID "<pid> <version><serial>", each part cut to 10 characters.
  void SetPid(std::string_view pid, std::string_view version, std::string_view serial);
  // Accepts the name of a character set of ftn/charset.h in any letter case
  // ("CP866", "LATIN-1", ...): sets CHRS ("CP866 2") and charmap. Other
  // names: "unsupported charset <s>", the message unchanged.
  base::Status SetCharset(std::string_view s);
  // TZUTC "[-]hhmm" from Datetime's offset; nothing for offset 0 without a
  // zone abbreviation.
  void SetTzutc();
  // Replaces the last line beginning "---" with "--- <s>"; without one,
  // inserts an empty line and the tearline before the last origin line, or
  // appends both when there is no origin line either.
  void SetTearLine(std::string_view s);
  // Appends " * Origin: <s> (<String of FromAddr>)", `s` cut so that the
  // line has at most 79 characters.
  void SetOrigin(std::string_view s);
  // Appends "SEEN-BY: <net/node>" and "\x01PATH: <net/node>" of FromAddr.
  void AppendSeenbyAndPath();

  // Index of the last line of Text that begins with `s`.
  std::optional<std::size_t> lastIndexStringPrefix(std::string_view s) const;
};

}  // namespace ftn
