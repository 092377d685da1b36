#include "base/one_line.h"

#include "base/utf8.h"

namespace base {

namespace {

// True for a byte that may start a control character: C0, DEL, or the lead
// byte of U+0080..U+009F.
inline bool mayBeControl(unsigned char c) { return c < 0x20 || c == 0x7F || c == 0xC2; }

}  // namespace

void appendOneLine(std::string& out, std::string_view s) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!mayBeControl(c)) continue;
    std::size_t len = 1;
    if (c == 0xC2) {
      if (i + 1 >= s.size()) break;
      const unsigned char next = static_cast<unsigned char>(s[i + 1]);
      if (next < 0x80 || next > 0x9F) continue;
      len = 2;
    }
    out.append(s, from, i - from);
    out.push_back(' ');
    i += len - 1;
    from = i + 1;
  }
  out.append(s, from, std::string_view::npos);
}

std::string oneLine(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendOneLine(out, s);
  return out;
}

std::string clipText(std::string_view s, std::size_t maxChars) {
  if (s.size() <= maxChars) return std::string(s);  // a character takes at least one byte
  const std::size_t keep = utf8::prefixBytes(s, maxChars);
  if (keep == s.size()) return std::string(s);
  std::string out(s.substr(0, keep));
  out += "...";
  return out;
}

std::string logText(std::string_view s) { return oneLine(clipText(s)); }

}  // namespace base
