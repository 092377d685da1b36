// Pkt::WriteMessage: one packed message.
//
//   offset 0, 34 bytes: PackedMessage 2, OrigNode, DestNode, OrigNet, DestNet,
//                       Attribute, Cost 0 (16-bit little-endian each), then
//                       the date "05 Mar 24  14:07:09" and a zero byte
//   ToName, FromName (35 bytes at most), Subj (71): converted, zero-ended
//   "AREA:<ECHO>\r" when Echo is set (upper-cased, not converted)
//   "\x01<name>: <value>\r" per header (not converted)
//   "<line>\r" per body line (converted)
//   a zero byte
#include <unicode/uchar.h>

#include <cstring>
#include <fmt/format.h>

#include "base/utf8.h"
#include "ftn/charset.h"
#include "ftn/pkt.h"
#include "ftn/transliterate.h"

namespace ftn {

namespace {

constexpr std::size_t kMsgFixedHeaderSize = 34;

void put16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}

// The 34-byte fixed part of a packed message.
std::array<char, kMsgFixedHeaderSize> pktMsgFixedHeader(const Message& m) {
  std::array<char, kMsgFixedHeaderSize> b{};
  put16(&b[0], 2);
  put16(&b[2], m.FromAddr.Node);
  put16(&b[4], m.ToAddr.Node);
  put16(&b[6], m.FromAddr.Net);
  put16(&b[8], m.ToAddr.Net);
  put16(&b[10], m.Attribute);
  put16(&b[12], 0);
  base::Civil c = m.Datetime.civil();
  // "05 Mar 24  14:07:09": 19 characters and the zero byte that the array
  // already holds.
  auto two = [&](int at, int v) {
    b[at] = static_cast<char>('0' + v / 10 % 10);
    b[at + 1] = static_cast<char>('0' + v % 10);
  };
  char* d = &b[14];
  two(14, c.day);
  d[2] = ' ';
  std::memcpy(d + 3, base::kMonthAbbrev[c.month - 1], 3);
  d[6] = ' ';
  two(21, (c.year % 100 + 100) % 100);
  d[9] = d[10] = ' ';
  two(25, c.hour);
  d[13] = ':';
  two(28, c.minute);
  d[16] = ':';
  two(31, c.second);
  return b;
}

// Writes `s` converted (transliterated first when `e` says so), at most
// `budget` bytes of it, with no terminator. False once the writer has
// failed. The conversion substitutes what it cannot map and so cannot fail
// itself.
inline bool putEncoded(BufWriter& w, const Encoding& e, std::string_view s, std::size_t budget) {
  thread_local std::string scratch;
  s = transliterate(e, s, scratch);
  for (;;) {
    std::size_t n = encodeText(e, s, budget, w.tail(), w.avail());
    w.commit(n);
    if (s.empty() || budget == 0) return true;
    // A character that does not fit the rest of the buffer waits for an
    // empty one.
    if (n == 0 ? !w.flush() : !w.makeRoom()) return false;
  }
}

// Writes `s` cut to `n` bytes (characters, in a single-byte set without
// transliteration), converted, and a zero byte.
inline bool writeEncodedStringZ(BufWriter& w, const Encoding& e, std::string_view s, std::size_t n) {
  return putEncoded(w, e, s, n) && w.putByte('\0');
}

// Writes `s` upper-cased (simple case mapping, per code point).
bool putUpper(BufWriter& w, std::string_view s) {
  std::string scratch;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (!w.putByte(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c))) return false;
      ++i;
      continue;
    }
    base::utf8::Rune r = base::utf8::decode(s, i);
    scratch.clear();
    if (r.cp == base::utf8::kInvalid) scratch.push_back(static_cast<char>(c));
    else base::utf8::append(scratch, static_cast<char32_t>(u_toupper(static_cast<UChar32>(r.cp))));
    if (!w.put(scratch)) return false;
    i += static_cast<std::size_t>(r.len);
  }
  return true;
}

bool putMessage(BufWriter& w, const Message& msg) {
  const Encoding e{*msg.charmap, msg.Transliterate, msg.softCr, msg.Language};
  auto fixed = pktMsgFixedHeader(msg);
  if (!w.put(std::string_view(fixed.data(), fixed.size()))) return false;
  if (!writeEncodedStringZ(w, e, msg.ToName, usernameSize - 1)) return false;
  if (!writeEncodedStringZ(w, e, msg.FromName, usernameSize - 1)) return false;
  if (!writeEncodedStringZ(w, e, msg.Subj, subjectSize - 1)) return false;
  if (!msg.Echo.empty()) {
    if (!w.put("AREA:") || !putUpper(w, msg.Echo) || !w.putByte('\r')) return false;
  }
  for (const auto& [name, value] : msg.Headers) {
    if (!w.putByte('\x01') || !w.put(name) || !w.put(": ") || !w.put(value) || !w.putByte('\r')) return false;
  }
  for (const std::string& line : msg.Text) {
    if (!putEncoded(w, e, line, static_cast<std::size_t>(-1)) || !w.putByte('\r')) return false;
  }
  return w.putByte('\0');
}

}  // namespace

base::Status Pkt::WriteMessage(const Message& msg) {
  if (!file) return base::Error(fmt::format("write {}: packet is closed", createdName));
  if (!msg.charmap) return base::Error("message has no character set: SetCharset was not called");
  // The converters are stateless.
  if (!putMessage(writer, msg)) return writer.status();
  return base::ok();
}

}  // namespace ftn
