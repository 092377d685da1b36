#include "base/quote.h"

#include <unicode/uchar.h>

#include "base/utf8.h"

namespace base {

namespace {
constexpr char kHex[] = "0123456789abcdef";

void hexEsc(std::string& out, char kind, unsigned v, int digits) {
  out.push_back('\\');
  out.push_back(kind);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xF]);
}
}  // namespace

bool isPrintable(char32_t cp) {
  if (cp == ' ') return true;
  if (cp < 0x80) return cp > 0x20 && cp < 0x7F;
  int32_t mask = U_GET_GC_MASK(static_cast<UChar32>(cp));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    utf8::Rune r = utf8::decode(s, i);
    if (r.cp == utf8::kInvalid) {
      hexEsc(out, 'x', static_cast<unsigned char>(s[i]), 2);
      i += 1;
      continue;
    }
    char32_t c = r.cp;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (isPrintable(c)) out.append(s.substr(i, r.len));
        else if (c < 0x80) hexEsc(out, 'x', c, 2);
        else if (c < 0x10000) hexEsc(out, 'u', c, 4);
        else hexEsc(out, 'U', c, 8);
    }
    i += r.len;
  }
  out.push_back('"');
  return out;
}

std::string quote(const std::vector<std::array<std::string, 2>>& pairs) {
  std::string out = "[";
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    if (k) out.push_back(' ');
    out += "[" + quote(pairs[k][0]) + " " + quote(pairs[k][1]) + "]";
  }
  out.push_back(']');
  return out;
}

}  // namespace base
