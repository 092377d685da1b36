// A point in time that carries its zone.
//
// `Time` holds an instant (seconds and nanoseconds since the Unix epoch, UTC)
// and the zone it was given in: the offset east of UTC in seconds and the
// zone's abbreviation, which may be empty. Comparisons use the instant only;
// texts are written in the carried zone, never converted to local time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace date { class time_zone; }

namespace base {

struct Civil {
  int year;
  int month;    // 1..12
  int day;      // 1..31
  int hour;     // 0..23
  int minute;   // 0..59
  int second;   // 0..59
  int weekday;  // 0 = Sunday .. 6 = Saturday
};

struct Time {
  std::int64_t sec = 0;   // seconds since 1970-01-01 00:00:00 UTC
  std::int32_t nsec = 0;  // 0..999999999
  std::int32_t offset = 0;  // zone offset east of UTC, seconds
  std::string abbrev;       // zone abbreviation, may be empty

  // The wall clock in the carried zone.
  Civil civil() const;

  friend bool operator<(const Time& a, const Time& b) {
    return a.sec != b.sec ? a.sec < b.sec : a.nsec < b.nsec;
  }
  friend bool operator>(const Time& a, const Time& b) { return b < a; }
  // Same instant (zones are not compared).
  bool sameInstant(const Time& o) const { return sec == o.sec && nsec == o.nsec; }
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(int y, int m, int d);
void civilFromDays(std::int64_t days, int& y, int& m, int& d);
bool isLeapYear(int y);
int daysInMonth(int y, int m);

// The Time for a wall clock reading at a fixed offset.
Time fromCivil(int y, int mo, int d, int h, int mi, int s, std::int32_t nsec,
               std::int32_t offset, std::string abbrev);

// The current time in the local zone.
Time now();

// The local time zone, honouring TZ like the C library: unset means
// /etc/localtime, empty means UTC, ":Name" or "Name" a zone of the database.
// Unknown names mean UTC. Never null. Resolved once; thread-safe.
const date::time_zone* localZone();

// `t`'s instant placed in zone `tz` (offset and abbreviation at that instant).
Time inZone(std::int64_t sec, std::int32_t nsec, const date::time_zone* tz);

// "2024-03-01 07:05:09 +0000 UTC"; the fraction, when not zero, follows the
// seconds with its trailing zeros removed; an empty abbreviation prints the
// offset again.
std::string formatFull(const Time& t);
// The same, appended to `out`.
void appendFull(std::string& out, const Time& t);

// How our own log lines write a time: "2024-03-01 07:05:09 +0000", to the
// second (a fraction is dropped), in the zone the time carries.
std::string formatLogTime(const Time& t);

// RFC 1123 with a numeric zone: "Tue, 07 Mar 2023 14:05:09 +0300".
std::string formatRfc1123Z(const Time& t);

// "+0300" / "-0030".
std::string formatOffset(std::int32_t offset);

extern const char* const kMonthAbbrev[12];
extern const char* const kWeekdayAbbrev[7];

}  // namespace base
