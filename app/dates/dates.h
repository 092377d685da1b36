// The date readers of feed items and of the timestamp file.
//
// parseDate is the lenient reader that gives feed items their publication
// time: it trims white space at both ends, then tries 126 date forms in
// order, then 45 more that end in a zone abbreviation; the first form that
// reads the whole text wins. When one of the latter reads the text, the
// abbreviation is also looked up as a zone name in the time-zone database
// ("EST", "CET") and, when there is such a zone, the time is read in it.
//
// tryTimeParse reads exactly six forms (RFC 822 with letters or a numeric
// zone, RFC 850, RFC 1123 with letters or a numeric zone, RFC 3339) and
// does not trim.
//
// parseRfc1123Z reads the form of the timestamp file,
// "Mon, 02 Jan 2006 15:04:05 -0700".
//
// Field rules shared by all of them: month and weekday names are English in
// any letter case and the weekday is not checked; two-digit fields need their
// zero; the day must exist; hours take one or two digits; a fraction of a
// second right after the seconds is kept. Zones: a numeric zone gives its
// offset (and the local zone's abbreviation when the local zone has that
// very offset at that instant); Z and UTC give UTC; other abbreviations are
// looked up among those the local zone (TZ, as the C library reads it) has
// used, else the clock is read at offset zero under that name ("GMT+3":
// three hours east). A form without a zone reads UTC. Texts longer than
// kMaxDateLength bytes (after trimming) are not dates.
//
// All three are thread-safe and never throw; the local zone and the zone
// look-ups are learnt lazily, once, and shared.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "base/time.h"

namespace dates {

inline constexpr std::size_t kMaxDateLength = 256;

// The lenient date reader: trims, tries the reader forms, then the zone-name forms.
// nullopt when nothing reads it.
std::optional<base::Time> parseDate(std::string_view text);

// The six forms, no trimming. nullopt when none reads the whole text.
std::optional<base::Time> tryTimeParse(std::string_view text);

// The timestamp file's form (RFC 1123 with numeric zone, fraction of a second
// accepted right after the seconds, names in any case, weekday unchecked).
// The error names the text that failed, e.g.
//   cannot read "xyz" as a date like "Mon, 02 Jan 2006 15:04:05 -0700"
base::Result<base::Time> parseRfc1123Z(std::string_view text);

}  // namespace dates
