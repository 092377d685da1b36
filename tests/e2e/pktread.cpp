#include "pktread.h"


namespace qvtest {

namespace {

std::uint16_t le16(const std::string& b, std::size_t at) {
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

std::string cp866ToUtf8(const std::string& s) {
  // The upper half of code page 866, as published.
  static const char32_t kHigh[128] = {
      0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
      0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
      0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
      0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
      0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
      0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
      0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
      0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};
  std::string out;
  for (unsigned char c : s) {
    char32_t cp = c < 0x80 ? c : kHigh[c - 0x80];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

Packet parsePacket(const std::string& b, std::string* error) {
  Packet p;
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
