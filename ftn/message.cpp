/*
 * Builds the control lines of an echomail message being composed. HeaderTable keeps named values
 * in the order they were first set, and the Message methods put MSGID, PID, CHRS and TZUTC into
 * it. The tearline, origin, SEEN-BY and PATH lines are edited directly in Text. Lengths are
 * counted and cut in characters through base::utf8, not in bytes.
 */
#include "ftn/message.h"

#include <fmt/format.h>
#include <zlib.h>

#include <cstdlib>

#include "base/utf8.h"
#include "ftn/random.h"

namespace ftn {

namespace {

constexpr std::size_t kMaxOriginLine = 79;
constexpr std::string_view kOriginPrefix = " * Origin: ";

std::string_view cutChars(std::string_view s, std::size_t n) {
  return s.substr(0, base::utf8::prefixBytes(s, n));
}

// "<String4d of a> <v as eight lower-case hex digits>".
std::string msgId(const FtnAddr& a, std::uint32_t v) {
  static const char kHex[] = "0123456789abcdef";
  std::string id = a.String4d();
  id.push_back(' ');
  // Shifts 28 down to 0 in steps of 4 emit eight nibbles, most significant first, so v = 0x1A2B
  // gives "00001a2b".
  for (int shift = 28; shift >= 0; shift -= 4) id.push_back(kHex[(v >> shift) & 0xF]);
  return id;
}

std::uint32_t crc32Of(std::string_view s) {
  // A null buffer makes crc32_z return the initial CRC value, which seeds the running checksum for
  // the real data.
  uLong crc = crc32_z(0L, Z_NULL, 0);
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(s.data()), s.size());
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

void HeaderTable::Set(std::string_view name, std::string value) {
  // The scan is linear, which is cheap for the handful of entries used. A name that is already
  // present keeps its position.
  for (auto& e : entries_) {
    if (e.first == name) {
      e.second = std::move(value);
      return;
    }
  }
  if (entries_.empty()) entries_.reserve(4);  // MSGID, PID, CHRS, TZUTC
  entries_.emplace_back(std::string(name), std::move(value));
}

const std::string* HeaderTable::Get(std::string_view name) const {
  for (const auto& e : entries_)
    if (e.first == name) return &e.second;
  return nullptr;
}

void Message::GenMsgId() { Headers.Set("MSGID", msgId(FromAddr, randUint32())); }

void Message::GenMsgIdFromString(std::string_view s) { Headers.Set("MSGID", msgId(FromAddr, crc32Of(s))); }

void Message::SetPid(std::string_view pid, std::string_view version, std::string_view serial) {
  // Version and serial are joined with no separator, so "tool", "1.2" and "b3" give "tool 1.2b3".
  std::string v(cutChars(pid, 10));
  v.push_back(' ');
  v.append(cutChars(version, 10));
  v.append(cutChars(serial, 10));
  Headers.Set("PID", std::move(v));
}

base::Status Message::SetCharset(std::string_view s) {
  std::optional<Charmap> m = charmapByName(s);
  if (!m) return base::Error(fmt::format("unsupported charset {}", s));
  // Both CHRS and charmap change only after the name was found, so a failed call leaves the
  // message as it was.
  Headers.Set("CHRS", std::string(chrsValue(*m)));
  charmap = *m;
  return base::ok();
}

void Message::SetTzutc() {
  std::int32_t off = Datetime.offset;
  // An offset of 0 with an abbreviation still writes "0000". Trace: an offset of -19800 gives a =
  // 19800, h = 5, m = 30, so the value is "-0530".
  if (off == 0 && Datetime.abbrev.empty()) return;
  std::int64_t a = std::llabs(static_cast<std::int64_t>(off));
  std::int64_t h = a / 3600, m = a % 3600 / 60;
  std::string v = off < 0 ? "-" : "";
  if (h < 10) v.push_back('0');
  v.append(std::to_string(h));
  v.push_back(static_cast<char>('0' + m / 10));
  v.push_back(static_cast<char>('0' + m % 10));
  Headers.Set("TZUTC", std::move(v));
}

std::optional<std::size_t> Message::lastIndexStringPrefix(std::string_view s) const {
  // An empty prefix matches every line, so the last index is returned without scanning.
  if (s.empty()) return Text.empty() ? std::nullopt : std::optional<std::size_t>(Text.size() - 1);
  for (std::size_t i = Text.size(); i-- > 0;) {
    const std::string& t = Text[i];
    if (!t.empty() && t[0] == s[0] && std::string_view(t).starts_with(s)) return i;
  }
  return std::nullopt;
}

void Message::SetTearLine(std::string_view s) {
  std::string line;
  line.reserve(4 + s.size());
  line.append("--- ").append(s);
  // One pass from the end: the last "---" line wins over any origin line.
  std::optional<std::size_t> origin;
  for (std::size_t i = Text.size(); i-- > 0;) {
    const std::string& t = Text[i];
    if (t.starts_with("---")) {
      Text[i] = std::move(line);
      return;
    }
    // The first origin line met going backwards is the last one in Text; it is used only if no
    // "---" line turns up earlier in Text.
    if (!origin && t.starts_with(kOriginPrefix)) origin = i;
  }
  if (origin) {
    // Insertion invalidates iterators, so the tearline goes after the returned position, putting
    // both the empty line and the tearline ahead of the origin line.
    auto at = Text.insert(Text.begin() + static_cast<std::ptrdiff_t>(*origin), std::string());
    Text.insert(at + 1, std::move(line));
    return;
  }
  Text.emplace_back();
  Text.push_back(std::move(line));
}

void Message::SetOrigin(std::string_view s) {
  std::string addr = FromAddr.String();
  std::size_t sChars = base::utf8::count(s);
  // The line's length in characters: prefix, s, " (", address, ")".
  std::size_t lineChars = kOriginPrefix.size() + sChars + 2 + base::utf8::count(addr) + 1;
  if (lineChars > kMaxOriginLine) {
    std::size_t excess = lineChars - kMaxOriginLine;
    s = cutChars(s, excess < sChars ? sChars - excess : 0);
  }
  std::string line;
  line.reserve(kOriginPrefix.size() + s.size() + addr.size() + 3);
  line.append(kOriginPrefix).append(s).append(" (").append(addr).append(")");
  Text.push_back(std::move(line));
}

void Message::AppendSeenbyAndPath() {
  // Only net/node goes into these lines; zone and point are dropped.
  std::string nn = FromAddr.String2d();
  Text.push_back("SEEN-BY: " + nn);
  Text.push_back("\x01PATH: " + nn);
}

}  // namespace ftn
