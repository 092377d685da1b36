#include "app/render/text_util.h"

#include "base/utf8.h"

namespace render {

bool isSpace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Byte length of the White_Space run at the start of s.
std::size_t leadingSpace(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto r = base::utf8::decode(s, i);
    if (!isSpace(r.cp)) break;
    i += r.len;
  }
  return i;
}

// Start of the last character of s (s not empty).
std::size_t lastStart(std::string_view s) {
  std::size_t i = s.size() - 1;
  // Step back over at most three continuation bytes.
  for (int k = 0; k < 3 && i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; ++k) --i;
  // If that is not the start of a valid sequence ending exactly at the end,
  // the last byte stands alone.
  auto r = base::utf8::decode(s, i);
  if (i + r.len != s.size()) return s.size() - 1;
  return i;
}

}  // namespace

char32_t firstRune(std::string_view s) { return base::utf8::decode(s, 0).cp; }

char32_t lastRune(std::string_view s) { return base::utf8::decode(s, lastStart(s)).cp; }

std::string_view trimLeftSpace(std::string_view s) { return s.substr(leadingSpace(s)); }

std::string_view trimSpace(std::string_view s) {
  s = trimLeftSpace(s);
  while (!s.empty()) {
    std::size_t i = lastStart(s);
    if (!isSpace(base::utf8::decode(s, i).cp)) break;
    s = s.substr(0, i);
  }
  return s;
}

}  // namespace render
