#include "app/dates/dates.h"

#include <fmt/format.h>

#include "app/dates/form.h"
#include "app/dates/lists.h"
#include "app/dates/zone.h"
#include "base/quote.h"
#include "base/utf8.h"

namespace feeds {
namespace {

using dateform::Fields;

bool isSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The text without white space (Unicode White_Space) at either end.
std::string_view trimSpace(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    auto r = base::utf8::decode(s, b);
    if (!isSpace(r.cp)) break;
    b += static_cast<std::size_t>(r.len);
  }
  std::size_t e = s.size();
  while (e > b) {
    std::size_t start = e - 1;  // back to the lead byte of the last sequence
    while (start > b && e - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    auto r = base::utf8::decode(s, start);
    if (start + static_cast<std::size_t>(r.len) != e || !isSpace(r.cp)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

}  // namespace

std::optional<base::Time> parseDate(std::string_view text) {
  std::string_view s = trimSpace(text);
  if (s.empty() || s.size() > kMaxDateLength) return std::nullopt;
  const date::time_zone* local = base::localZone();
  Fields f;
  if (datelists::firstReading(datelists::readerFirstList(), s, f) >= 0)
    return datezone::placeIn(f, local);
  // Every form of the second list ends in an abbreviation; when the
  // database has a zone of that name, the time is read in that zone.
  if (datelists::firstReading(datelists::readerSecondList(), s, f) >= 0) {
    const date::time_zone* named = datezone::zoneNamed(f.zoneName);
    return datezone::placeIn(f, named != nullptr ? named : local);
  }
  return std::nullopt;
}

std::optional<base::Time> tryTimeParse(std::string_view text) {
  if (text.size() > kMaxDateLength) return std::nullopt;
  Fields f;
  if (datelists::firstReading(datelists::timeParseList(), text, f) < 0) return std::nullopt;
  return datezone::placeIn(f, base::localZone());
}

base::Result<base::Time> parseRfc1123Z(std::string_view text) {
  Fields f;
  if (text.size() > kMaxDateLength ||
      datelists::firstReading(datelists::rfc1123zList(), text, f) < 0)
    return base::Error(fmt::format("cannot read {} as a date like {}", base::quote(text),
                                   base::quote("Mon, 02 Jan 2006 15:04:05 -0700")));
  return datezone::placeIn(f, base::localZone());
}

}  // namespace feeds
