// Date forms: a small notation for the shape of a date text, compiled once
// into steps, and the reader that matches one compiled form against a text.
//
// Notation: text outside braces stands for itself, byte for byte and in its
// letter case; a field in braces reads a piece of the date:
//
//   {Www} {Wwww}      weekday abbreviation / full name (English, any case;
//                     read but never checked against the date)
//   {Mmm} {Mmmm}      month abbreviation / full name (English, any case)
//   {M} {MM}          month number, one or two digits / exactly two
//   {D} {_D} {DD}     day: one or two digits / the same after an optional
//                     extra blank / exactly two digits
//   {YY} {YYYY}       two-digit year (69-99: 1969-1999, 00-68: 2000-2068) /
//                     four-digit year
//   {H}               hour 0-23, one or two digits
//   {h} {hh}          hour on the 12-hour clock (0-12): one or two digits /
//                     exactly two
//   {m} {mm} {s} {ss} minutes / seconds 0-59: one or two digits / exactly two
//   {AM} {am}         AM or PM in capitals / am or pm in lower case
//   {ZZZ}             a zone abbreviation (see ZoneName below)
//   {±hhmm} {±hh:mm} {±hh} {±hh:mm:ss}   a numeric zone
//   {Z±hh:mm}         the letter Z (UTC) or a numeric zone ±hh:mm
//   {.f1}             a point or a comma and one digit of a fraction
//   {p.m.}            the text "p.m.", which puts the hour after noon
//   {-700}            the text "-700", a zone seven hours west of UTC
//
// Reading is greedy and never backtracks: a one-or-two-digit field takes two
// digits whenever two are there. A fraction of a second (a point or a comma
// and digits) right after any seconds field is accepted although the form
// has none; digits past the ninth are read and dropped. The whole text must
// be read, and the day must exist in its month and year (a form without a
// year reads year 0, without a month January, without a day the 1st).
//
// The zone abbreviation {ZZZ} reads "UTC"; "ChST" or "MeST"; "GMT" with an
// optional sign and hour count of at most 23 ("GMT+3"); a sign and an hour
// count of at most 23 ("+03", "+0010"); or three to five capital letters, of
// which four or five must end in T (or be "WITA").
// "GMT" or "UTC" followed by a numeric zone that is no such hour count
// ("GMT+00:00", "GMT-0530", "UTC+03:00") is read as that numeric zone alone,
// as if the abbreviation were not there.
//
// Numeric zones take hours 00-24 and minutes and seconds 00-59.
//
// Compiled forms are immutable and safe for concurrent use. No allocation
// while reading.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace dates {

enum class Field : std::uint8_t {
  kLiteral,
  kWeekdayShort, kWeekdayLong,
  kMonthShort, kMonthLong, kMonth, kMonth2,
  kDay, kDayBlank, kDay2,
  kYear2, kYear4,
  kHour, kHour12, kHour12x2,
  kMinute, kMinute2, kSecond, kSecond2,
  kAmPmUpper, kAmPmLower, kPmDotted,
  kZoneName,
  kOffsetHHMM, kOffsetHH_MM, kOffsetHH, kOffsetHH_MM_SS, kUtcOrOffsetHH_MM, kOffsetMinus700,
  kFraction1,
};

struct Step {
  Field field;
  std::uint16_t pos = 0;  // kLiteral: the literal is literals[pos, pos+len)
  std::uint16_t len = 0;
};

struct Form {
  std::string notation;
  std::string literals;
  std::vector<Step> steps;
  std::size_t minLen = 0;  // shortest text the form can read
  std::size_t maxLen = 0;  // longest; kUnbounded when digit runs are open
  std::array<bool, 256> first{};  // bytes a readable text can start with

  static constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

  // True when the cheap filter cannot rule the text out.
  bool mayRead(std::string_view text) const {
    return !text.empty() && first[static_cast<unsigned char>(text[0])] &&
           text.size() >= minLen && text.size() <= maxLen;
  }
};

// Compiles a notation. Errors name the notation and what is wrong with it.
base::Result<Form> compileForm(std::string_view notation);

// The pieces of a date as one form read them. Views point into the text.
struct Fields {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;  // 0-23, with AM/PM already applied
  int minute = 0;
  int second = 0;
  std::int32_t nsec = 0;
  bool utc = false;          // the letter Z, or the abbreviation UTC
  bool hasOffset = false;    // a numeric zone was read
  std::int32_t offset = 0;   // its value in seconds east of UTC
  std::string_view zoneName; // the abbreviation read by {ZZZ}, or empty

  // Seconds since the epoch of the wall clock read as if it were UTC.
  std::int64_t clockSeconds() const;
};

// Reads the whole text with the form. False when the form does not read it.
bool readForm(const Form& form, std::string_view text, Fields& out);

}  // namespace dates
