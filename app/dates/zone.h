// Zone rules of the date readers: turning the pieces a date form read into a
// point in time with its zone.
//
// placeIn(fields, zone) gives the time that `fields` denote when read in
// `zone` (the local zone, or a zone of the database); zone may be null,
// which is read as UTC without abbreviations:
//   - a numeric offset gives that offset; when `zone` has that very offset at
//     that instant (and the abbreviation read, if any, is the one it uses),
//     the time carries the zone's abbreviation, else only the offset and the
//     abbreviation read (numeric wins over any abbreviation read with it);
//   - the letter Z or the abbreviation UTC give UTC;
//   - any other abbreviation that `zone` uses gives that abbreviation's
//     offset (the one in effect at that time, else the first one seen) and
//     the zone's own offset and abbreviation at the instant; an abbreviation
//     the zone does not use reads the clock at offset zero under that name,
//     except "GMT" with an hour count, read at that many hours east;
//   - no zone at all reads the clock as UTC.
//
// zoneNamed(name) looks a name up in the time-zone database; null when it is
// not there (or there is no database). Lookups are cached.
//
// A zone's offsets after the last transition its database file lists (the
// files list them up to 2037) follow the rule string at the end of that file
// (tzrule.h), so daylight time is known for every year.
//
// Everything here is thread-safe: the abbreviations a zone uses are learnt
// once per zone by walking its transitions, under a lock; the database
// lookups are cached under a reader-writer lock. Library exceptions are
// caught here.
#pragma once

#include <string_view>

#include "app/dates/form.h"
#include "base/time.h"

namespace date { class time_zone; }

namespace dates {

base::Time placeIn(const Fields& fields, const date::time_zone* zone);

const date::time_zone* zoneNamed(std::string_view name);

}  // namespace dates
