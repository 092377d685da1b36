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

}  // namespace

std::optional<base::Time> parseDate(std::string_view text) {
  std::string_view s = base::utf8::trimWhiteSpace(text);
  if (s.empty() || s.size() > kMaxDateLength) return std::nullopt;
  const date::time_zone* local = base::localZone();
  Fields f;
  if (datelists::firstReading(datelists::readerForms(), s, f) >= 0)
    return datezone::placeIn(f, local);
  // Every zone-name form ends in an abbreviation; when the
  // database has a zone of that name, the time is read in that zone.
  if (datelists::firstReading(datelists::readerZoneNameForms(), s, f) >= 0) {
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
