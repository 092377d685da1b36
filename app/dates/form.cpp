/*
 * Compiles date-form notations such as "{DD} {Mmm} {YYYY}" into steps and reads texts against
 * them. compileForm splits a notation into literal runs and named fields from kFields. Literal
 * runs are kept in one literals string and addressed by position and length. It sums each part's
 * shortest and longest length and records the bytes that can start a match. readForm walks the
 * steps left to right over the text, each consuming bytes at a moving index and filling Fields,
 * then applies defaults and checks that need every field.
 */
#include "app/dates/form.h"

#include <cstring>
#include <fmt/format.h>

#include "base/time.h"

namespace dates {
namespace {

constexpr const char* kWeekdayLong[7] = {"sunday",   "monday", "tuesday", "wednesday",
                                         "thursday", "friday", "saturday"};
constexpr const char* kWeekdayShort[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
constexpr const char* kMonthLong[12] = {"january", "february", "march",     "april",
                                        "may",     "june",     "july",      "august",
                                        "september", "october", "november", "december"};
constexpr const char* kMonthShort[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};

// A field's name in braces, its kind, and the fewest and most bytes its text can take.
struct FieldName {
  std::string_view name;
  Field field;
  std::size_t minLen, maxLen;
};

constexpr std::size_t kOpen = Form::kUnbounded;

// Lengths are the shortest and longest text each field can take; seconds and
// zone abbreviations are open-ended (a fraction, or "+000...3").
constexpr FieldName kFields[] = {
    {"Www", Field::kWeekdayShort, 3, 3},
    {"Wwww", Field::kWeekdayLong, 6, 9},
    {"Mmm", Field::kMonthShort, 3, 3},
    {"Mmmm", Field::kMonthLong, 3, 9},
    {"M", Field::kMonth, 1, 2},
    {"MM", Field::kMonth2, 2, 2},
    {"D", Field::kDay, 1, 2},
    {"_D", Field::kDayBlank, 1, 3},
    {"DD", Field::kDay2, 2, 2},
    {"YY", Field::kYear2, 2, 2},
    {"YYYY", Field::kYear4, 4, 4},
    {"H", Field::kHour, 1, 2},
    {"h", Field::kHour12, 1, 2},
    {"hh", Field::kHour12x2, 2, 2},
    {"m", Field::kMinute, 1, 2},
    {"mm", Field::kMinute2, 2, 2},
    {"s", Field::kSecond, 1, kOpen},
    {"ss", Field::kSecond2, 2, kOpen},
    {"AM", Field::kAmPmUpper, 2, 2},
    {"am", Field::kAmPmLower, 2, 2},
    {"p.m.", Field::kPmDotted, 4, 4},
    {"-700", Field::kOffsetMinus700, 4, 4},
    {"ZZZ", Field::kZoneName, 2, kOpen},  // "+3"
    {"±hhmm", Field::kOffsetHHMM, 5, 5},
    {"±hh:mm", Field::kOffsetHH_MM, 6, 6},
    {"±hh", Field::kOffsetHH, 3, 3},
    {"±hh:mm:ss", Field::kOffsetHH_MM_SS, 9, 9},
    {"Z±hh:mm", Field::kUtcOrOffsetHH_MM, 1, 6},
    {".f1", Field::kFraction1, 2, 2},
};

void allow(std::array<bool, 256>& set, std::string_view chars) {
  for (char c : chars) set[static_cast<unsigned char>(c)] = true;
}

// Marks the first letter of each name in lower and upper case; "sun" adds 's' and 'S'. Long names
// share their short form's first letter, so the short lists serve both.
void allowNames(std::array<bool, 256>& set, const char* const* names, int n) {
  for (int i = 0; i < n; ++i) {
    char c = names[i][0];
    set[static_cast<unsigned char>(c)] = true;
    set[static_cast<unsigned char>(c - 'a' + 'A')] = true;
  }
}

// The bytes that can begin the step: a literal's first byte, a name's first letter in either case,
// signs for numeric zones, and digits for the remaining numeric fields.
std::array<bool, 256> firstBytes(const Step& st, const std::string& literals) {
  std::array<bool, 256> set{};
  constexpr std::string_view kDigits = "0123456789";
  switch (st.field) {
    case Field::kLiteral: set[static_cast<unsigned char>(literals[st.pos])] = true; break;
    case Field::kWeekdayShort:
    case Field::kWeekdayLong: allowNames(set, kWeekdayShort, 7); break;
    case Field::kMonthShort:
    case Field::kMonthLong: allowNames(set, kMonthShort, 12); break;
    // A blank-padded day may start with its pad space.
    case Field::kDayBlank: allow(set, kDigits); allow(set, " "); break;
    case Field::kAmPmUpper: allow(set, "AP"); break;
    case Field::kAmPmLower: allow(set, "ap"); break;
    case Field::kPmDotted: allow(set, "p"); break;
    case Field::kOffsetMinus700: allow(set, "-"); break;
    case Field::kZoneName: allow(set, "ABCDEFGHIJKLMNOPQRSTUVWXYZ+-"); break;
    case Field::kOffsetHHMM:
    case Field::kOffsetHH_MM:
    case Field::kOffsetHH:
    case Field::kOffsetHH_MM_SS: allow(set, "+-"); break;
    case Field::kUtcOrOffsetHH_MM: allow(set, "Z+-"); break;
    case Field::kFraction1: allow(set, ".,"); break;
    default: allow(set, kDigits); break;
  }
  return set;
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// One or two digits (exactly two when `fixed`), greedy.
inline bool getNum(std::string_view s, std::size_t& i, bool fixed, int& v) {
  if (i >= s.size() || !isDigit(s[i])) return false;
  // A single digit is taken only when no second digit follows and the field is not fixed.
  if (i + 1 >= s.size() || !isDigit(s[i + 1])) {
    if (fixed) return false;
    v = s[i] - '0';
    i += 1;
    return true;
  }
  v = (s[i] - '0') * 10 + (s[i + 1] - '0');
  i += 2;
  return true;
}

// Index of the first name (lower case) that prefixes s[i..] in any case.
inline int lookupName(std::string_view s, std::size_t& i, const char* const* names, int n) {
  for (int k = 0; k < n; ++k) {
    std::size_t len = std::strlen(names[k]);
    // Names are tried in list order and the first prefix wins; only the text byte is lowered, so
    // the lists must hold lower-case names.
    if (s.size() - i < len) continue;
    std::size_t j = 0;
    while (j < len && lower(s[i + j]) == names[k][j]) ++j;
    if (j == len) {
      i += len;
      return k;
    }
  }
  return -1;
}

// A sign and an hour count of at most 23 (any number of digits); returns the
// length taken, or 0.
std::size_t signedHourCount(std::string_view s) {
  // Stops once the running value exceeds 23, so the value cannot grow however many digits follow;
  // "+0003" still counts as 3, with length 5.
  if (s.empty() || (s[0] != '+' && s[0] != '-')) return 0;
  std::size_t i = 1;
  std::uint64_t x = 0;
  while (i < s.size() && isDigit(s[i])) {
    x = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (x > 23) return 0;
    ++i;
  }
  return i == 1 ? 0 : i;
}

// Length of the zone abbreviation at the start of s, or 0 ("UTC" is handled
// by the caller).
std::size_t zoneNameLength(std::string_view s) {
  // A leading sign takes only a signed hour count, such as "+3" or "-11".
  if (s.size() >= 2 && (s[0] == '+' || s[0] == '-')) return signedHourCount(s);
  if (s.size() < 3) return 0;
  if (s.size() >= 4 && (s.substr(0, 4) == "ChST" || s.substr(0, 4) == "MeST")) return 4;
  // An optional signed hour count after "GMT" belongs to the name: "GMT+3" has length 5, "GMT"
  // alone 3.
  if (s.substr(0, 3) == "GMT") return 3 + signedHourCount(s.substr(3));
  std::size_t upper = 0;
  while (upper < 6 && upper < s.size() && s[upper] >= 'A' && s[upper] <= 'Z') ++upper;
  switch (upper) {
    case 3: return 3;
    case 4: return s[3] == 'T' || s.substr(0, 4) == "WITA" ? 4 : 0;
    case 5: return s[4] == 'T' ? 5 : 0;
    default: return 0;
  }
}

// Two digits at s[i], as a number.
inline bool twoDigits(std::string_view s, std::size_t i, int& v) {
  // Reads s[i + 1] unchecked; readOffset tests the length of the view before each call.
  if (!isDigit(s[i]) || !isDigit(s[i + 1])) return false;
  v = (s[i] - '0') * 10 + (s[i + 1] - '0');
  return true;
}

// A numeric zone of the given shape at s[pos..].
bool readOffset(std::string_view s, std::size_t& pos, Field f, std::int32_t& offset) {
  std::string_view v = s.substr(pos);
  int hh = 0, mm = 0, ss = 0;
  std::size_t len;
  bool ok;
  switch (f) {
    case Field::kOffsetHH_MM:
    case Field::kUtcOrOffsetHH_MM:
      len = 6;
      ok = v.size() >= len && v[3] == ':' && twoDigits(v, 1, hh) && twoDigits(v, 4, mm);
      break;
    case Field::kOffsetHH:
      len = 3;
      ok = v.size() >= len && twoDigits(v, 1, hh);
      break;
    case Field::kOffsetHH_MM_SS:
      len = 9;
      ok = v.size() >= len && v[3] == ':' && v[6] == ':' && twoDigits(v, 1, hh) &&
           twoDigits(v, 4, mm) && twoDigits(v, 7, ss);
      break;
    default:
      len = 5;
      ok = v.size() >= len && twoDigits(v, 1, hh) && twoDigits(v, 3, mm);
      break;
  }
  if (!ok || (v[0] != '+' && v[0] != '-')) return false;
  if (hh > 24 || mm > 59 || ss > 59) return false;
  // Seconds east of UTC; "-05:30" gives -(5*60+30)*60 = -19800.
  offset = (hh * 60 + mm) * 60 + ss;
  if (v[0] == '-') offset = -offset;
  pos += len;
  return true;
}

// A point or comma at s[i] followed by `digits` digits (0: as many as there
// are, at least one); the value scaled to nanoseconds, digits past the
// ninth dropped.
bool readFraction(std::string_view s, std::size_t& i, std::size_t digits, std::int32_t& nsec) {
  // Fails without consuming anything when no digit follows the separator.
  if (i + 1 >= s.size() || (s[i] != '.' && s[i] != ',') || !isDigit(s[i + 1])) return false;
  std::size_t j = i + 1;
  std::int32_t v = 0;
  int taken = 0;
  while (j < s.size() && isDigit(s[j]) && (digits == 0 || j - i - 1 < digits)) {
    // Only the first nine digits are added, keeping v within int32; later digits are still
    // consumed.
    if (taken < 9) {
      v = v * 10 + (s[j] - '0');
      ++taken;
    }
    ++j;
  }
  if (digits != 0 && j - i - 1 != digits) return false;
  // Scales to nanoseconds: ".5" gives 500000000, ".123" gives 123000000.
  for (; taken < 9; ++taken) v *= 10;
  nsec = v;
  i = j;
  return true;
}

// True when the next field after step k (skipping literals) is {.f1}.
bool fractionFollows(const Form& form, std::size_t k) {
  // Lets a seconds field leave its fraction to a following {.f1} step, so "{ss}{.f1}" reads ".5"
  // in that step instead of the seconds taking it.
  for (std::size_t j = k + 1; j < form.steps.size(); ++j) {
    if (form.steps[j].field == Field::kLiteral) continue;
    return form.steps[j].field == Field::kFraction1;
  }
  return false;
}

}  // namespace

base::Result<Form> compileForm(std::string_view notation) {
  Form form;
  form.notation = std::string(notation);
  std::size_t minLen = 0, maxLen = 0;
  // Once any part is open-ended, the maximum stays kOpen; "{DD} {ss}" gives a minimum of 2+1+2 = 5
  // and an open maximum.
  auto addLen = [&](std::size_t lo, std::size_t hi) {
    minLen += lo;
    maxLen = (maxLen == kOpen || hi == kOpen) ? kOpen : maxLen + hi;
  };
  std::size_t i = 0;
  while (i < notation.size()) {
    if (notation[i] == '{') {
      std::size_t close = notation.find('}', i);
      if (close == std::string_view::npos)
        return base::Error(fmt::format("date form {}: unclosed brace", notation));
      std::string_view name = notation.substr(i + 1, close - i - 1);
      const FieldName* fn = nullptr;
      // Names are compared exactly, so case matters: {M} is the month and {m} the minute.
      for (const auto& cand : kFields)
        if (cand.name == name) fn = &cand;
      if (fn == nullptr)
        return base::Error(fmt::format("date form {}: unknown field {{{}}}", notation, name));
      form.steps.push_back(Step{fn->field, 0, 0});
      addLen(fn->minLen, fn->maxLen);
      i = close + 1;
      continue;
    }
    if (notation[i] == '}')
      return base::Error(fmt::format("date form {}: stray closing brace", notation));
    // A literal runs to the next brace, so all text between two fields is one step.
    std::size_t end = notation.find_first_of("{}", i);
    if (end == std::string_view::npos) end = notation.size();
    Step st{Field::kLiteral, static_cast<std::uint16_t>(form.literals.size()),
            static_cast<std::uint16_t>(end - i)};
    form.literals.append(notation.substr(i, end - i));
    form.steps.push_back(st);
    addLen(end - i, end - i);
    i = end;
  }
  // Rejecting an empty notation guarantees that steps[0] exists below.
  if (form.steps.empty()) return base::Error("date form is empty");
  form.minLen = minLen;
  form.maxLen = maxLen;
  // Only the first step decides which bytes can start a match.
  form.first = firstBytes(form.steps[0], form.literals);
  return form;
}

// Day count times 86400 plus the time of day; nsec and any offset are not included.
std::int64_t Fields::clockSeconds() const {
  return base::daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

bool readForm(const Form& form, std::string_view s, Fields& out) {
  // Reads into a local Fields and copies to out only on success, so a failed reading leaves out
  // unchanged.
  Fields f;
  // AM and PM are only noted here and applied after every step, once the hour is known.
  bool monthSet = false, daySet = false;
  bool am = false, pm = false;
  std::size_t i = 0;
  const std::size_t n = s.size();
  for (std::size_t k = 0; k < form.steps.size(); ++k) {
    const Step& st = form.steps[k];
    int v = 0;
    switch (st.field) {
      case Field::kLiteral:
        // Literals are compared byte for byte, so their letter case must match exactly.
        if (n - i < st.len || std::memcmp(s.data() + i, form.literals.data() + st.pos, st.len) != 0)
          return false;
        i += st.len;
        break;
      case Field::kWeekdayShort:
        // The weekday is matched but not stored.
        if (lookupName(s, i, kWeekdayShort, 7) < 0) return false;
        break;
      case Field::kWeekdayLong:
        if (lookupName(s, i, kWeekdayLong, 7) < 0) return false;
        break;
      case Field::kMonthShort:
      case Field::kMonthLong: {
        int m = st.field == Field::kMonthShort ? lookupName(s, i, kMonthShort, 12)
                                               : lookupName(s, i, kMonthLong, 12);
        if (m < 0) return false;
        f.month = m + 1;
        monthSet = true;
        break;
      }
      case Field::kMonth:
      case Field::kMonth2:
        if (!getNum(s, i, st.field == Field::kMonth2, v) || v < 1 || v > 12) return false;
        f.month = v;
        monthSet = true;
        break;
      case Field::kDayBlank:
        // The pad space is optional and is followed by one or two digits: " 5" and "15" both read.
        if (i < n && s[i] == ' ') ++i;
        [[fallthrough]];
      case Field::kDay:
      case Field::kDay2:
        // The day's range is checked after all steps, when month and year are known.
        if (!getNum(s, i, st.field == Field::kDay2, v)) return false;
        f.day = v;
        daySet = true;
        break;
      case Field::kYear2:
        if (n - i < 2 || !isDigit(s[i]) || !isDigit(s[i + 1])) return false;
        v = (s[i] - '0') * 10 + (s[i + 1] - '0');
        // Two-digit years 69 to 99 become 1969 to 1999, and 00 to 68 become 2000 to 2068; "05"
        // gives 2005.
        f.year = v >= 69 ? 1900 + v : 2000 + v;
        i += 2;
        break;
      case Field::kYear4:
        if (n - i < 4) return false;
        v = 0;
        for (int j = 0; j < 4; ++j) {
          if (!isDigit(s[i + j])) return false;
          v = v * 10 + (s[i + j] - '0');
        }
        f.year = v;
        i += 4;
        break;
      case Field::kHour:
        if (!getNum(s, i, false, v) || v > 23) return false;
        f.hour = v;
        break;
      case Field::kHour12:
      case Field::kHour12x2:
        // 12-hour fields accept 0 to 12; the AM/PM conversion follows the loop.
        if (!getNum(s, i, st.field == Field::kHour12x2, v) || v > 12) return false;
        f.hour = v;
        break;
      case Field::kMinute:
      case Field::kMinute2:
        if (!getNum(s, i, st.field == Field::kMinute2, v) || v > 59) return false;
        f.minute = v;
        break;
      case Field::kSecond:
      case Field::kSecond2:
        if (!getNum(s, i, st.field == Field::kSecond2, v) || v > 59) return false;
        f.second = v;
        // A fraction right after the seconds, unless the form reads one itself.
        if (i + 1 < n && (s[i] == '.' || s[i] == ',') && isDigit(s[i + 1]) &&
            !fractionFollows(form, k))
          readFraction(s, i, 0, f.nsec);
        break;
      case Field::kFraction1:
        if (!readFraction(s, i, 1, f.nsec)) return false;
        break;
      case Field::kAmPmUpper:
      case Field::kAmPmLower: {
        if (n - i < 2) return false;
        const bool up = st.field == Field::kAmPmUpper;
        char a = s[i], b = s[i + 1];
        // The second letter must match the field's case: {AM} reads "PM" but not "Pm".
        if (b != (up ? 'M' : 'm')) return false;
        if (a == (up ? 'A' : 'a')) am = true;
        else if (a == (up ? 'P' : 'p')) pm = true;
        else return false;
        i += 2;
        break;
      }
      case Field::kPmDotted:
        if (s.substr(i, 4) != "p.m.") return false;
        pm = true;
        i += 4;
        break;
      case Field::kOffsetMinus700:
        if (s.substr(i, 4) != "-700") return false;
        f.hasOffset = true;
        f.offset = -7 * 3600;
        i += 4;
        break;
      case Field::kZoneName: {
        std::string_view rest = s.substr(i);
        // "GMT" or "UTC" and a numeric zone that is no hour count
        // ("GMT+00:00", "UTC-0530"): that numeric zone.
        if (rest.size() > 3 && (rest.substr(0, 3) == "GMT" || rest.substr(0, 3) == "UTC") &&
            (rest[3] == '+' || rest[3] == '-')) {
          std::size_t j = i + 3;
          // "GMT" or "UTC" followed by "±hh:mm" takes that offset. "±hhmm" is taken after UTC, and
          // after GMT only when the digits are no hour count. "GMT+0530" gives +05:30, but
          // "GMT+0012" is left as a zone name.
          if (readOffset(s, j, Field::kOffsetHH_MM, f.offset) ||
              ((rest[0] == 'U' || signedHourCount(rest.substr(3)) == 0) &&
               readOffset(s, j, Field::kOffsetHHMM, f.offset))) {
            f.hasOffset = true;
            i = j;
            break;
          }
        }
        // A bare "UTC" sets utc and keeps the name; anything after it is left to the following
        // steps.
        if (rest.size() >= 3 && rest.substr(0, 3) == "UTC") {
          f.utc = true;
          f.zoneName = rest.substr(0, 3);
          i += 3;
          break;
        }
        std::size_t len = zoneNameLength(rest);
        // No recognised abbreviation means this form fails.
        if (len == 0) return false;
        f.zoneName = rest.substr(0, len);
        i += len;
        break;
      }
      case Field::kUtcOrOffsetHH_MM:
        // A 'Z' alone means UTC; otherwise the field needs "±hh:mm".
        if (i < n && s[i] == 'Z') {
          f.utc = true;
          ++i;
          break;
        }
        [[fallthrough]];
      case Field::kOffsetHHMM:
      case Field::kOffsetHH_MM:
      case Field::kOffsetHH:
      case Field::kOffsetHH_MM_SS:
        if (!readOffset(s, i, st.field, f.offset)) return false;
        f.hasOffset = true;
        break;
    }
  }
  // Any unread trailing byte fails the form: the whole text must be read.
  if (i != n) return false;
  // A form without a month or day reads January or the first of the month.
  if (!monthSet) f.month = 1;
  if (!daySet) f.day = 1;
  // Checked after the defaults, so February 30 fails while a form without a day reads the 1st.
  if (f.day < 1 || f.day > base::daysInMonth(f.year, f.month)) return false;
  // 12 PM stays 12 and 12 AM becomes 0; "3 PM" gives 15.
  if (pm && f.hour < 12) f.hour += 12;
  else if (am && f.hour == 12) f.hour = 0;
  out = f;
  return true;
}

}  // namespace dates
