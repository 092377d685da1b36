/*
 * Entry points of the date readers: each limits the text's length, has firstReading try a list of
 * forms into Fields, and turns the fields into an instant with placeIn, in the local zone or in a
 * zone found by name.
 */
#include "app/dates/dates.h"

#include <fmt/format.h>

#include "app/dates/form.h"
#include "app/dates/lists.h"
#include "app/dates/zone.h"
#include "base/quote.h"
#include "base/utf8.h"

namespace dates {

std::optional<base::Time> parseDate(std::string_view text) {
  std::string_view s = base::utf8::trimWhiteSpace(text);
  // Only the trimmed length is limited, so surrounding white space does not count toward
  // kMaxDateLength.
  if (s.empty() || s.size() > kMaxDateLength) return std::nullopt;
  const date::time_zone* local = base::localZone();
  Fields f;
  if (firstReading(readerForms(), s, f) >= 0)
    return placeIn(f, local);
  // Every zone-name form ends in an abbreviation; when the
  // database has a zone of that name, the time is read in that zone.
  if (firstReading(readerZoneNameForms(), s, f) >= 0) {
    const date::time_zone* named = zoneNamed(f.zoneName);
    // A zone name the database does not know falls back to the local zone.
    return placeIn(f, named != nullptr ? named : local);
  }
  return std::nullopt;
}

std::optional<base::Time> tryTimeParse(std::string_view text) {
  if (text.size() > kMaxDateLength) return std::nullopt;
  Fields f;
  if (firstReading(timeParseList(), text, f) < 0) return std::nullopt;
  return placeIn(f, base::localZone());
}

base::Result<base::Time> parseRfc1123Z(std::string_view text) {
  Fields f;
  if (text.size() > kMaxDateLength ||
      firstReading(rfc1123zList(), text, f) < 0)
    return base::Error(fmt::format("cannot read {} as a date like {}", base::quote(text),
                                   base::quote("Mon, 02 Jan 2006 15:04:05 -0700")));
  return placeIn(f, base::localZone());
}

}  // namespace dates
