/*
 * Parses a packet's bytes into a Packet: a 58-byte header of little-endian words at fixed offsets,
 * then packed messages each opening with the word 2, until a zero word that must be the last two
 * bytes. Each message text is split at CR into an opening AREA line, kludges and body lines. On
 * the first problem the error is set and what was read so far is returned.
 */
#include "pktread.h"

#include "../support/crashmail.h"


namespace qvtest {

namespace {

std::uint16_t le16(const std::string& b, std::size_t at) {
  // Low byte first; the unsigned char casts stop sign extension, so bytes 0x34 0x12 give 0x1234.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

bool readZ(const std::string& b, std::size_t& pos, std::string& out) {
  std::size_t z = b.find('\0', pos);
  if (z == std::string::npos) return false;
  out = b.substr(pos, z - pos);
  pos = z + 1;
  return true;
}

}  // namespace

Packet parsePacket(const std::string& b, std::string* error) {
  Packet p;
  // Returns a copy of p as it stands, so messages already pushed are kept.
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return p;
  };
  if (b.size() < 58) return fail("short header");
  p.origNode = le16(b, 0);
  p.destNode = le16(b, 2);
  if (le16(b, 18) != 2) return fail("not packet type 2");
  p.origNet = le16(b, 20);
  p.destNet = le16(b, 22);
  p.password = b.substr(26, 8);
  // Cut at the first NUL; with none, all 8 bytes stay.
  p.password = p.password.substr(0, p.password.find('\0'));
  p.origZone = le16(b, 34);
  p.destZone = le16(b, 36);
  p.auxNet = le16(b, 38);
  p.origPoint = le16(b, 50);
  p.destPoint = le16(b, 52);
  std::size_t pos = 58;
  for (;;) {
    if (pos + 2 > b.size()) return fail("missing terminator");
    std::uint16_t type = le16(b, pos);
    if (type == 0) {
      p.terminated = pos + 2 == b.size();
      if (!p.terminated) return fail("bytes after the terminator");
      return p;
    }
    // The fixed part of a message is 34 bytes; bytes 12 and 13 of it are not read.
    if (type != 2 || pos + 34 > b.size()) return fail("bad message header");
    PackedMsg m;
    m.origNode = le16(b, pos + 2);
    m.destNode = le16(b, pos + 4);
    m.origNet = le16(b, pos + 6);
    m.destNet = le16(b, pos + 8);
    m.attr = le16(b, pos + 10);
    m.date = b.substr(pos + 14, 19);
    if (b[pos + 33] != '\0') return fail("date not zero-ended");
    pos += 34;
    std::string to, from, subj, text;
    if (!readZ(b, pos, to) || !readZ(b, pos, from) || !readZ(b, pos, subj) || !readZ(b, pos, text))
      return fail("unterminated field");
    m.to = cp866ToUtf8(to);
    m.from = cp866ToUtf8(from);
    m.subj = cp866ToUtf8(subj);
    m.rawText = text;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t cr = text.find('\r', start);
      if (cr == std::string::npos) return fail("text line without CR");
      std::string line = text.substr(start, cr - start);
      start = cr + 1;
      // AREA: counts only as the very first line, and 01 lines only before any body line:
      // "AREA:X\r\x01MSGID: a\rHi\r" gives area X, one kludge and one line. Area and kludges stay
      // in CP866.
      if (line.rfind("AREA:", 0) == 0 && m.area.empty() && m.kludges.empty() && m.lines.empty()) {
        m.area = line.substr(5);
      } else if (!line.empty() && line[0] == '\x01' && m.lines.empty()) {
        m.kludges.push_back(line.substr(1));
      } else {
        m.lines.push_back(cp866ToUtf8(line));
      }
    }
    p.messages.push_back(std::move(m));
  }
}

}  // namespace qvtest
