// The rule string that ends a TZif file (the POSIX TZ form, as in
// "EST5EDT,M3.2.0,M11.1.0" or "<+0330>-3:30"), which gives a zone's offsets
// after the last transition the file lists (the files list them up to 2037).
//
// parseTzRule reads such a string: a standard abbreviation (letters, or any
// text in angle brackets) and offset (hours west of UTC, [+-]hh[:mm[:ss]]),
// optionally a daylight abbreviation, its offset (one hour east of standard
// time by default) and the two change rules (Jn, n or Mm.w.d, each with an
// optional /time, 02:00:00 by default, which may be negative or above 24
// hours). nullopt for a text that is not of this form.
//
// TzRule::at(sec) gives the offset (seconds east of UTC) and abbreviation in
// effect at an instant by those rules.
//
// tzRuleOfFile reads the rule string of a TZif file of version 2 or later
// (the text between the last two line feeds); nullopt when the file cannot
// be read or has none.
//
// Pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dates {

struct TzRule {
  struct Change {
    enum Kind : std::uint8_t { kJulian1, kJulian0, kMonthWeekDay } kind = kMonthWeekDay;
    int day = 0;      // Jn: 1-365; n: 0-365; Mm.w.d: d, the weekday 0-6 (Sunday 0)
    int month = 0;    // Mm.w.d: 1-12
    int week = 0;     // Mm.w.d: 1-5 (5: the last)
    std::int32_t time = 7200;  // local time of the change, in seconds
  };
  std::string stdAbbrev, dstAbbrev;
  std::int32_t stdOffset = 0;  // seconds east of UTC
  std::int32_t dstOffset = 0;
  bool hasDst = false;
  Change start, end;  // into and out of daylight time

  struct Info {
    std::int32_t offset;
    std::string_view abbrev;
  };
  Info at(std::int64_t sec) const;
};

std::optional<TzRule> parseTzRule(std::string_view text);

std::optional<TzRule> tzRuleOfFile(const std::string& path);

}  // namespace dates
