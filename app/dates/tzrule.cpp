/*
 * Reads the POSIX TZ rule string at the end of a TZif file and evaluates it at a given instant.
 * tzRuleOfFile cuts the footer line out of the file and passes it to parseTzRule. parseTzRule
 * walks the text left to right with a single index through readAbbrev, readTime and readChange,
 * and fails on the first piece that does not fit or on any text left over. TzRule::at uses
 * changeDay to turn the two change rules into UTC instants for the relevant year, then tests
 * whether the instant falls between them.
 */
#include "app/dates/tzrule.h"

#include <fstream>
#include <iterator>

#include "base/time.h"

namespace dates {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An abbreviation: three or more letters, or any text in angle brackets.
bool readAbbrev(std::string_view s, std::size_t& i, std::string& out) {
  if (i < s.size() && s[i] == '<') {
    std::size_t close = s.find('>', i + 1);
    // close - i - 1 is the length of the text inside the brackets, and "<>" gives zero, which is
    // rejected.
    if (close == std::string_view::npos || close - i - 1 < 1) return false;
    out = std::string(s.substr(i + 1, close - i - 1));
    i = close + 1;
    return true;
  }
  std::size_t b = i;
  while (i < s.size() && isAlpha(s[i])) ++i;
  if (i - b < 3) return false;
  out = std::string(s.substr(b, i - b));
  return true;
}

// A number of at most `maxDigits` digits.
bool readNumber(std::string_view s, std::size_t& i, int maxDigits, int& v) {
  std::size_t b = i;
  v = 0;
  while (i < s.size() && isDigit(s[i]) && static_cast<int>(i - b) < maxDigits) v = v * 10 + (s[i++] - '0');
  return i > b;
}

// [+-]hh[:mm[:ss]], hours 0-167; the value in seconds.
bool readTime(std::string_view s, std::size_t& i, std::int32_t& out) {
  int sign = 1;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) sign = s[i++] == '-' ? -1 : 1;
  int h = 0, m = 0, sec = 0;
  if (!readNumber(s, i, 3, h) || h > 167) return false;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!readNumber(s, i, 2, m) || m > 59) return false;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!readNumber(s, i, 2, sec) || sec > 59) return false;
    }
  }
  // The sign applies to the whole value: "-3:30" gives -12600.
  out = sign * (h * 3600 + m * 60 + sec);
  return true;
}

bool readChange(std::string_view s, std::size_t& i, TzRule::Change& c) {
  if (i < s.size() && s[i] == 'J') {
    ++i;
    c.kind = TzRule::Change::kJulian1;
    if (!readNumber(s, i, 3, c.day) || c.day < 1 || c.day > 365) return false;
  } else if (i < s.size() && s[i] == 'M') {
    ++i;
    c.kind = TzRule::Change::kMonthWeekDay;
    if (!readNumber(s, i, 2, c.month) || c.month < 1 || c.month > 12) return false;
    if (i >= s.size() || s[i++] != '.' || !readNumber(s, i, 1, c.week) || c.week < 1 || c.week > 5)
      return false;
    if (i >= s.size() || s[i++] != '.' || !readNumber(s, i, 1, c.day) || c.day > 6) return false;
  } else {
    c.kind = TzRule::Change::kJulian0;
    if (!readNumber(s, i, 3, c.day) || c.day > 365) return false;
  }
  c.time = 7200;
  if (i < s.size() && s[i] == '/') {
    ++i;
    if (!readTime(s, i, c.time)) return false;
  }
  return true;
}

// Days since the epoch of the day a change falls on in year y.
std::int64_t changeDay(const TzRule::Change& c, int y) {
  const std::int64_t jan1 = base::daysFromCivil(y, 1, 1);
  switch (c.kind) {
    case TzRule::Change::kJulian1:
      // Jn never counts February 29, so in a leap year day 60 and every later day move one day
      // forward: J60 is March 1 in every year.
      return jan1 + c.day - 1 + (base::isLeapYear(y) && c.day >= 60 ? 1 : 0);
    case TzRule::Change::kJulian0:
      // Plain n counts from 0 and does count February 29.
      return jan1 + c.day;
    case TzRule::Change::kMonthWeekDay:
      break;
  }
  const std::int64_t first = base::daysFromCivil(y, c.month, 1);
  std::int64_t wd = (first + 4) % 7;  // 1970-01-01 was a Thursday
  if (wd < 0) wd += 7;
  // Example: M3.2.0 in 2024. March 1 is a Friday, so wd is 5; (0 - 5 + 7) % 7 is 2, so the first
  // Sunday is the 3rd, and week 2 adds 7 to give March 10.
  int day = 1 + static_cast<int>((c.day - wd + 7) % 7) + (c.week - 1) * 7;
  while (day > base::daysInMonth(y, c.month)) day -= 7;
  return first + day - 1;
}

int yearOf(std::int64_t sec) {
  // This is floor division, so sec = -1 gives day -1, which is 1969-12-31.
  std::int64_t days = sec >= 0 ? sec / 86400 : -((-sec + 86399) / 86400);
  int y, m, d;
  base::civilFromDays(days, y, m, d);
  return y;
}

}  // namespace

TzRule::Info TzRule::at(std::int64_t sec) const {
  if (!hasDst) return {stdOffset, stdAbbrev};
  // The year of the local standard time; the changes of that year decide.
  const int y = yearOf(sec + stdOffset);
  // The start time is local standard time and the end time is local daylight time, so each offset
  // is subtracted to get a UTC instant. For EST5EDT, 02:00 local at the start becomes 07:00 UTC.
  const std::int64_t in = changeDay(start, y) * 86400 + start.time - stdOffset;
  const std::int64_t out = changeDay(end, y) * 86400 + end.time - dstOffset;
  // When out comes before in (southern zones), daylight time wraps across the new year, so it
  // holds everywhere except between out and in.
  const bool dst = in < out ? (sec >= in && sec < out) : !(sec >= out && sec < in);
  return dst ? Info{dstOffset, dstAbbrev} : Info{stdOffset, stdAbbrev};
}

std::optional<TzRule> parseTzRule(std::string_view s) {
  TzRule r;
  std::size_t i = 0;
  std::int32_t west = 0;
  if (!readAbbrev(s, i, r.stdAbbrev) || !readTime(s, i, west)) return std::nullopt;
  // POSIX offsets count hours west of UTC, so the sign is flipped: "EST5" gives -18000, and
  // "<+0330>-3:30" gives +12600.
  r.stdOffset = -west;
  if (i == s.size()) return r;
  if (!readAbbrev(s, i, r.dstAbbrev)) return std::nullopt;
  r.hasDst = true;
  r.dstOffset = r.stdOffset + 3600;
  if (i < s.size() && s[i] != ',') {
    if (!readTime(s, i, west)) return std::nullopt;
    r.dstOffset = -west;
  }
  // Without rules the daylight time starts and ends by the old US rules;
  // the files always give them.
  if (i == s.size() || s[i] != ',') return std::nullopt;
  ++i;
  // Both change rules must be present, separated by a comma, and together they must use up the
  // whole string.
  if (!readChange(s, i, r.start) || i >= s.size() || s[i++] != ',' || !readChange(s, i, r.end) ||
      i != s.size())
    return std::nullopt;
  return r;
}

std::optional<TzRule> tzRuleOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A TZif file must be at least 44 bytes and start with "TZif". A zero byte at offset 4 marks
  // version 1, which has no footer.
  if (data.size() < 44 || data.compare(0, 4, "TZif") != 0 || data[4] == '\0') return std::nullopt;
  if (data.back() != '\n') return std::nullopt;
  // The footer lies between the last two line feeds: a file ending in "\nEST5EDT,M3.2.0,M11.1.0\n"
  // yields the text between them. A file ending in "\n\n" yields an empty footer, which is
  // rejected.
  std::size_t open = data.rfind('\n', data.size() - 2);
  if (open == std::string::npos) return std::nullopt;
  std::string_view footer(data.data() + open + 1, data.size() - open - 2);
  if (footer.empty()) return std::nullopt;
  return parseTzRule(footer);
}

}  // namespace dates
