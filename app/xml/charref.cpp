/*
 * Decodes HTML character references into UTF-8, appending the result to a string the caller
 * supplies. appendCharRefs uses memchr to find each ampersand, copies the text before it, and
 * hands the rest to decodeOne. decodeOne either appends the decoded code points and returns how
 * many bytes it consumed, or returns 0 so the ampersand is copied literally. Named references are
 * found by binary search in the generated sorted table. appendEntityRuns cuts the input into
 * ampersand-to-semicolon runs and passes each run through appendCharRefs, and the decode functions
 * wrap the append forms around a buffer reserved at the input's size.
 */
#include "app/xml/charref.h"

#include <algorithm>
#include <cstring>

#include "app/xml/generated/charref_table.h"
#include "base/utf8.h"

namespace xml {
namespace {

using detail::kNamedRefCount;
using detail::kNamedRefs;
using detail::NamedRef;

constexpr std::size_t kLongestLegacyName = 6;  // "frac12", "middot", ...

// windows-1252 meaning of the numeric references 0x80..0x9F.
constexpr char32_t kC1Replacement[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// lower_bound compares with std::string_view's operator<, so the table must stay sorted byte-wise.
// A name with its semicolon and the same name without it are distinct keys, and only an exact
// match is returned; otherwise the result is null.
const NamedRef* lookup(std::string_view name) {
  const NamedRef* end = kNamedRefs + kNamedRefCount;
  const NamedRef* it = std::lower_bound(kNamedRefs, end, name, [](const NamedRef& r, std::string_view n) {
    return std::string_view(r.name) < n;
  });
  if (it != end && std::string_view(it->name) == name) return it;
  return nullptr;
}

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the reference at s[0] == '&'. Returns the bytes consumed, 0 when
// there is no reference there.
std::size_t decodeOne(std::string& out, std::string_view s) {
  // A lone "&", or an ampersand that is the last byte, can be no reference.
  if (s.size() < 2) return 0;
  if (s[1] == '#') {
    std::size_t i = 2;
    bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    std::size_t digitsStart = i;
    char32_t v = 0;
    for (; i < s.size(); ++i) {
      int d = hex ? hexValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
      if (d < 0) break;
      v = v * (hex ? 16 : 10) + char32_t(d);
      // Example: "&#99999999;" exceeds 0x10FFFF at its seventh digit and is pinned to 0x110000.
      // Each further digit then lands above 0x10FFFF again and is pinned again, so char32_t never
      // overflows, and the value later becomes U+FFFD.
      if (v > 0x10FFFF) v = 0x110000;  // saturate: long digit runs stay invalid
    }
    // No digits, as in "&#;" or "&#xg", means no reference, and the caller keeps the '&'
    // literally.
    if (i == digitsStart) return 0;
    // The semicolon is optional for numeric references; when present it is consumed too.
    if (i < s.size() && s[i] == ';') ++i;
    // Example: "&#150;" is 0x96, so entry 0x16 of the windows-1252 table is emitted instead of the
    // C1 control.
    if (v >= 0x80 && v <= 0x9F) v = kC1Replacement[v - 0x80];
    else if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) v = 0xFFFD;
    base::utf8::append(out, v);
    return i;
  }
  std::size_t i = 1;
  while (i < s.size() && isAlnum(s[i])) ++i;
  // Names are ASCII letters and digits only, so the run stops at ';' or at any other byte.
  std::size_t nameLen = i - 1;
  if (nameLen == 0) return 0;
  const NamedRef* ref = nullptr;
  std::size_t used = 0;
  // Only a semicolon-terminated name shorter than 40 characters gets the exact lookup; every other
  // name goes to the legacy prefix search.
  if (i < s.size() && s[i] == ';' && nameLen < 40) {
    // The references of escaped markup first, without a table search.
    std::string_view name = s.substr(1, nameLen);
    char c = 0;
    if (name == "lt") c = '<';
    else if (name == "gt") c = '>';
    else if (name == "amp") c = '&';
    else if (name == "quot") c = '"';
    if (c) {
      out += c;
      // Consumes the '&', the name and the ';'.
      return nameLen + 2;
    }
    // The key keeps the semicolon because the table stores terminated names with it; used counts
    // the '&', the name and the ';'.
    ref = lookup(s.substr(1, nameLen + 1));
    used = nameLen + 2;
  }
  if (!ref) {
    // Legacy names without a semicolon: the longest prefix that is one.
    for (std::size_t len = std::min(nameLen, kLongestLegacyName); len >= 2 && !ref; --len) {
      ref = lookup(s.substr(1, len));
      used = len + 1;
    }
  }
  if (!ref) return 0;
  base::utf8::append(out, ref->first);
  // Some references stand for two code points; second is 0 otherwise, and then nothing more is
  // appended.
  if (ref->second) base::utf8::append(out, ref->second);
  return used;
}

}  // namespace

void appendCharRefs(std::string& out, std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    // memchr skips runs without '&', so plain text is copied in bulk.
    const void* amp = std::memchr(s.data() + pos, '&', s.size() - pos);
    if (!amp) {
      out.append(s.data() + pos, s.size() - pos);
      return;
    }
    std::size_t at = static_cast<const char*>(amp) - s.data();
    out.append(s.data() + pos, at - pos);
    std::size_t used = decodeOne(out, s.substr(at));
    // Not a reference: the '&' is emitted and scanning resumes on the byte right after it, inside
    // the would-be name.
    if (used == 0) {
      out += '&';
      pos = at + 1;
    } else {
      pos = at + used;
    }
  }
}

std::string decodeCharRefs(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendCharRefs(out, s);
  return out;
}

void appendEntityRuns(std::string& out, std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const void* amp = std::memchr(s.data() + pos, '&', s.size() - pos);
    if (!amp) break;
    std::size_t at = static_cast<const char*>(amp) - s.data();
    out.append(s.data() + pos, at - pos);
    // pos is set to the '&' before the run is checked, so each break below leaves the tail from
    // that '&' onward to the final append.
    pos = at;
    const void* semi = std::memchr(s.data() + at, ';', s.size() - at);
    if (!semi) break;
    std::size_t end = static_cast<const char*>(semi) - s.data();
    std::string_view run = s.substr(at, end + 1 - at);
    // Example: in "a &b c;" the run "&b c;" holds a blank, so decoding stops and "&b c;" is copied
    // unchanged.
    if (run.find(' ') != std::string_view::npos) break;
    appendCharRefs(out, run);
    pos = end + 1;
  }
  out.append(s.data() + pos, s.size() - pos);
}

std::string decodeEntityRuns(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendEntityRuns(out, s);
  return out;
}

}  // namespace xml
