#include "base/time.h"

#include <date/tz.h>

#include <chrono>
#include <cstdlib>
#include <fmt/format.h>

namespace base {

const char* const kMonthAbbrev[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdayAbbrev[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Howard Hinnant's civil-calendar algorithms.
std::int64_t daysFromCivil(int y0, int m, int d) {
  std::int64_t y = y0 - (m <= 2);
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t yy = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

Civil Time::civil() const {
  std::int64_t local = sec + offset;
  std::int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  std::int64_t rem = local - days * 86400;
  Civil c{};
  civilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(rem / 3600);
  c.minute = static_cast<int>(rem / 60 % 60);
  c.second = static_cast<int>(rem % 60);
  std::int64_t wd = (days + 4) % 7;  // 1970-01-01 was a Thursday
  c.weekday = static_cast<int>(wd < 0 ? wd + 7 : wd);
  return c;
}

Time fromCivil(int y, int mo, int d, int h, int mi, int s, std::int32_t nsec,
               std::int32_t offset, std::string abbrev) {
  Time t;
  t.sec = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset;
  t.nsec = nsec;
  t.offset = offset;
  t.abbrev = std::move(abbrev);
  return t;
}

const date::time_zone* localZone() {
  static const date::time_zone* zone = [] {
    const char* tz = std::getenv("TZ");
    std::string name;
    if (tz == nullptr) {
      try {
        return date::current_zone();
      } catch (const std::exception&) {
        name = "UTC";
      }
    } else {
      name = tz;
      if (!name.empty() && name[0] == ':') name.erase(0, 1);
      if (name.empty()) name = "UTC";
    }
    try {
      return date::locate_zone(name);
    } catch (const std::exception&) {
      try {
        return date::locate_zone("UTC");
      } catch (const std::exception&) {
        return static_cast<const date::time_zone*>(nullptr);
      }
    }
  }();
  return zone;
}

Time inZone(std::int64_t sec, std::int32_t nsec, const date::time_zone* tz) {
  Time t;
  t.sec = sec;
  t.nsec = nsec;
  if (tz != nullptr) {
    auto info = tz->get_info(date::sys_seconds{std::chrono::seconds{sec}});
    t.offset = static_cast<std::int32_t>(info.offset.count());
    t.abbrev = info.abbrev;
  } else {
    t.abbrev = "UTC";
  }
  return t;
}

Time now() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  std::int64_t sec = ns / 1000000000;
  std::int32_t nsec = static_cast<std::int32_t>(ns % 1000000000);
  if (nsec < 0) { nsec += 1000000000; --sec; }
  return inZone(sec, nsec, localZone());
}

namespace {

void append2(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

void appendOffset(std::string& out, std::int32_t offset) {
  int a = offset < 0 ? -offset : offset;
  if (a / 3600 >= 100) {
    out += fmt::format("{}{:02d}{:02d}", offset < 0 ? '-' : '+', a / 3600, a / 60 % 60);
    return;
  }
  out.push_back(offset < 0 ? '-' : '+');
  append2(out, a / 3600);
  append2(out, a / 60 % 60);
}

}  // namespace

std::string formatOffset(std::int32_t offset) {
  std::string out;
  appendOffset(out, offset);
  return out;
}

void appendFull(std::string& out, const Time& t) {
  Civil c = t.civil();
  if (c.year >= 0 && c.year <= 9999) {
    append2(out, c.year / 100);
    append2(out, c.year % 100);
  } else {
    out += fmt::format("{:04d}", c.year);
  }
  out.push_back('-');
  append2(out, c.month);
  out.push_back('-');
  append2(out, c.day);
  out.push_back(' ');
  append2(out, c.hour);
  out.push_back(':');
  append2(out, c.minute);
  out.push_back(':');
  append2(out, c.second);
  if (t.nsec < 0 || t.nsec > 999999999) {
    std::string frac = fmt::format("{:09d}", t.nsec);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out.push_back('.');
    out += frac;
  } else if (t.nsec != 0) {
    char frac[9];
    std::int32_t v = t.nsec;
    for (int i = 8; i >= 0; --i, v /= 10) frac[i] = static_cast<char>('0' + v % 10);
    int n = 9;
    while (n > 0 && frac[n - 1] == '0') --n;
    out.push_back('.');
    out.append(frac, static_cast<std::size_t>(n));
  }
  out.push_back(' ');
  const std::size_t offAt = out.size();
  appendOffset(out, t.offset);
  const std::string off = out.substr(offAt);  // short: no allocation
  out.push_back(' ');
  out += t.abbrev.empty() ? off : t.abbrev;
}

std::string formatFull(const Time& t) {
  std::string out;
  out.reserve(32 + t.abbrev.size());
  appendFull(out, t);
  return out;
}

std::string formatLogTime(const Time& t) {
  Civil c = t.civil();
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d} {}", c.year, c.month, c.day, c.hour, c.minute,
                     c.second, formatOffset(t.offset));
}

std::string formatRfc1123Z(const Time& t) {
  Civil c = t.civil();
  return fmt::format("{}, {:02d} {} {:04d} {:02d}:{:02d}:{:02d} {}", kWeekdayAbbrev[c.weekday],
                     c.day, kMonthAbbrev[c.month - 1], c.year, c.hour, c.minute, c.second,
                     formatOffset(t.offset));
}

}  // namespace base
