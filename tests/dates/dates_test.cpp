// The date readers. Most cases do not depend on the local zone: they use
// numeric zones (compared without the carried abbreviation, which is the
// local zone's when it has that offset), no zone (UTC), or the abbreviation
// QQT, which no zone uses. The suites DateLocal* check the
// local-zone rules and run only in a process started with that TZ (the
// build registers the binary once per zone).
#include <date/tz.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/dates/dates.h"
#include "app/dates/form.h"
#include "app/dates/lists.h"
#include "app/dates/tzrule.h"
#include "base/time.h"

namespace {

using dates::parseDate;
using dates::parseRfc1123Z;
using dates::tryTimeParse;

// Full form including the trailing zone abbreviation, or "none" when the reader returned nothing.
std::string show(const std::optional<base::Time>& t) {
  return t ? base::formatFull(*t) : "none";
}

// The full form without the trailing abbreviation.
std::string showOffset(const std::optional<base::Time>& t) {
  if (!t) return "none";
  std::string s = base::formatFull(*t);
  // Cuts at the last blank, e.g. "2023-03-07 14:05:09 +0300 MSK" becomes "2023-03-07 14:05:09
  // +0300", so expectations do not depend on which name the local zone gives an offset.
  return s.substr(0, s.rfind(' '));
}

std::string localZoneName() {
  const date::time_zone* z = base::localZone();
  // An empty name when there is no local zone; no list passed to REQUIRE_LOCAL_ZONE contains it,
  // so those tests skip.
  return z ? std::string(z->name()) : "";
}

// Skips the current test unless the local zone's name equals one of the arguments. The message
// stringizes the arguments as the TZ to run with. The do/while(0) makes it one statement, and
// GTEST_SKIP returns from the test body.
#define REQUIRE_LOCAL_ZONE(...)                                                    \
  do {                                                                             \
    std::string zone_ = localZoneName();                                           \
    bool match_ = false;                                                           \
    for (const char* n : {__VA_ARGS__}) match_ = match_ || zone_ == n;             \
    if (!match_) GTEST_SKIP() << "local zone is " << zone_ << ", run with TZ=" #__VA_ARGS__; \
  } while (0)

// ---------------------------------------------------------------- forms

// The reader looks the last field of these forms up as a zone name.
TEST(DateForms, ZoneNameFormsEndInAZoneName) {
  // The zone-name list needs this because the reader treats its last field as a zone to look up.
  for (const auto& form : dates::readerZoneNameForms().forms)
    EXPECT_EQ(form.steps.back().field, dates::Field::kZoneName) << form.notation;
}

TEST(DateForms, BadNotation) {
  // Each must fail to compile: an unclosed brace, an unknown field, a stray closing brace, and an
  // empty notation.
  for (const char* bad : {"{DD", "{Nope} {YYYY}", "DD}", ""})
    EXPECT_FALSE(dates::compileForm(bad)) << bad;
  auto err = dates::compileForm("{DD}-{Q}");
  ASSERT_FALSE(err);
  // The message names both the whole notation and the unknown field.
  EXPECT_EQ(err.error().message(), "date form {DD}-{Q}: unknown field {Q}");
}

TEST(DateForms, FilterBounds) {
  auto form = dates::compileForm("{YYYY}-{MM}-{DD}");
  ASSERT_TRUE(form);
  // Fixed-width fields: 4+2+2 digits and two dashes give exactly 10 characters both ways.
  EXPECT_EQ(form->minLen, 10u);
  EXPECT_EQ(form->maxLen, 10u);
  EXPECT_TRUE(form->mayRead("2023-03-07"));
  // mayRead is a cheap filter run before the full reader. A letter where a digit must stand, or a
  // text shorter than minLen, is turned away.
  EXPECT_FALSE(form->mayRead("x023-03-07"));
  EXPECT_FALSE(form->mayRead("2023-03-7"));
  auto open = dates::compileForm("{Mmmm} {D} {H}:{mm}:{ss}");
  ASSERT_TRUE(open);
  // 3 for "May", 1 for each one-digit day and hour, 2 each for minutes and seconds, plus four
  // separators: 3+1+1+1+1+1+2+1+2 = 13.
  EXPECT_EQ(open->minLen, 13u);  // "May 1 0:00:00"
  EXPECT_EQ(open->maxLen, dates::Form::kUnbounded);  // a fraction may follow
  // A lower-case month name still passes the filter.
  EXPECT_TRUE(open->mayRead("may 1 0:00:00"));
  // A digit stands where a month name must start, and the text is shorter than 13.
  EXPECT_FALSE(open->mayRead("1 May"));
}

// One sample of every form of both lists. `form` is the 1-based row; the
// form must read the sample; `winner` is the row the list actually picks
// (an earlier row may read the same text); `want` is what parseDate gives,
// without the abbreviation.
struct Sample {
  // 1 picks readerForms, 2 picks readerZoneNameForms.
  int list;
  int form;
  const char* text;
  int winner;
  const char* want;
};

// Where winner differs from form, an earlier row reads the same text first. For example, row 22's
// "07 March" goes to row 20, so row 20's day field takes a leading zero, and "3/7/2023" goes to
// day-first row 80, giving 3 July.
const Sample kSamples[] = {
    {1, 1, "07 Mar 23 14:05 QQT", 1, "2023-03-07 14:05:00 +0000"},
    {1, 2, "07 Mar 23 14:05 +0300", 2, "2023-03-07 14:05:00 +0300"},
    {1, 3, "2023-03-07T14:05:09+03:00", 3, "2023-03-07 14:05:09 +0300"},
    {1, 4, "Tue Mar  7 14:05:09 QQT 2023", 4, "2023-03-07 14:05:09 +0000"},
    {1, 5, "Tue Mar 07 14:05:09 +0300 2023", 5, "2023-03-07 14:05:09 +0300"},
    {1, 6, "Tuesday, 07-Mar-23 14:05:09 QQT", 6, "2023-03-07 14:05:09 +0000"},
    {1, 7, "Tue, 07 Mar 2023 14:05:09 +0300", 7, "2023-03-07 14:05:09 +0300"},
    {1, 8, "Tue, 07 Mar 2023 14:05:09 QQT", 8, "2023-03-07 14:05:09 +0000"},
    {1, 9, "Tue Mar  7 14:05:09 2023", 9, "2023-03-07 14:05:09 +0000"},
    {1, 10, "Tue, March 7 2023 14:05:09 +0300", 10, "2023-03-07 14:05:09 +0300"},
    {1, 11, "Tue, Mar 7 2023 14:05:09 -700", 11, "2023-03-07 14:05:09 -0700"},
    {1, 12, "Tue, Mar 7 2023 14:05:09 +0300", 12, "2023-03-07 14:05:09 +0300"},
    {1, 13, "Tue Mar 7 14:05 2023", 13, "2023-03-07 14:05:00 +0000"},
    {1, 14, "Tue Mar 07, 2023 2:05 pm", 14, "2023-03-07 14:05:00 +0000"},
    {1, 15, "Tue Mar 07 2023 14:05:09 +0300", 15, "2023-03-07 14:05:09 +0300"},
    {1, 16, "Tue Mar 07 2023 14:05:09 GMT+0300 (QQT)", 16, "2023-03-07 14:05:09 +0300"},
    {1, 17, "Tuesday, March 7, 2023 02:05 PM", 17, "2023-03-07 14:05:00 +0000"},
    {1, 18, "Tuesday, March 7, 2023", 18, "2023-03-07 00:00:00 +0000"},
    {1, 19, "Tuesday, March 07, 2023", 18, "2023-03-07 00:00:00 +0000"},
    {1, 20, "Tuesday, 7 March 2023 14:05:09 +0300", 20, "2023-03-07 14:05:09 +0300"},
    {1, 21, "Tuesday, 7 Mar 2023 14:05:09 +0300", 21, "2023-03-07 14:05:09 +0300"},
    {1, 22, "Tuesday, 07 March 2023 14:05:09 +0300", 20, "2023-03-07 14:05:09 +0300"},
    {1, 23, "Tuesday, 07 March 2023 14:05:09", 23, "2023-03-07 14:05:09 +0000"},
    {1, 24, "Tue, 7 March 2023, 14:05 +0300", 24, "2023-03-07 14:05:00 +0300"},
    {1, 25, "Tue, 7 March 2023 14:05:09 +0300", 25, "2023-03-07 14:05:09 +0300"},
    {1, 26, "Tue, 7 March 2023", 26, "2023-03-07 00:00:00 +0000"},
    {1, 27, "Tue, 7 Mar 2023 2:05:09 PM +0300", 27, "2023-03-07 14:05:09 +0300"},
    {1, 28, "Tue, 7 Mar 2023 14:5:9 +0300 GMT", 28, "2023-03-07 14:05:09 +0300"},
    {1, 29, "Tue, 7, Mar 2023 14:5", 29, "2023-03-07 14:05:00 +0000"},
    {1, 30, "Tue, 7 Mar 2023, 14:05 +0300", 30, "2023-03-07 14:05:00 +0300"},
    {1, 31, "Tue, 7 Mar 2023 14:05 +0300", 31, "2023-03-07 14:05:00 +0300"},
    {1, 32, "Tue, 7 Mar 2023 14:05:09 UT", 32, "2023-03-07 14:05:09 +0000"},
    {1, 33, "Tue, 7 Mar 2023 14:05:09 +0300 QQT", 33, "2023-03-07 14:05:09 +0300"},
    {1, 34, "Tue, 7 Mar 2023 14:05:09+0300", 34, "2023-03-07 14:05:09 +0300"},
    {1, 35, "Tue, 7 Mar 2023 14:05:09 +0300", 35, "2023-03-07 14:05:09 +0300"},
    {1, 36, "Tue, 7 Mar 2023 14:05:09", 36, "2023-03-07 14:05:09 +0000"},
    {1, 37, "Tue, 7 Mar 2023 14:05", 37, "2023-03-07 14:05:00 +0000"},
    {1, 38, "Tue,7 Mar 2023", 38, "2023-03-07 00:00:00 +0000"},
    {1, 39, "Tue, 7 Mar 2023", 39, "2023-03-07 00:00:00 +0000"},
    {1, 40, "Tue, 7 Mar 23 14:05:09 +0300", 40, "2023-03-07 14:05:09 +0300"},
    {1, 41, "Tue, 2023-03-07 14:05", 41, "2023-03-07 14:05:00 +0000"},
    {1, 42, "Tue, 07 March 2023", 26, "2023-03-07 00:00:00 +0000"},
    {1, 43, "Tue, 07 Mar 2023 14 +0300", 43, "2023-03-07 14:00:00 +0300"},
    {1, 44, "Tue, 07 Mar 2023 14:05 +0300", 31, "2023-03-07 14:05:00 +0300"},
    {1, 45, "Tue, 07 Mar 2023 14:05:09 Z", 45, "2023-03-07 14:05:09 +0000"},
    {1, 46, "Tue, 07 Mar 2023 14:05:09 UT", 32, "2023-03-07 14:05:09 +0000"},
    {1, 47, "Tue, 07 Mar 2023 14:05:09 QQT+03:00", 47, "2023-03-07 14:05:09 +0300"},
    {1, 48, "Tue, 07 Mar 2023 14:05:09 QQT +0300", 48, "2023-03-07 14:05:09 +0300"},
    // Form 8 reads GMT and a numeric zone that is no hour count as that zone.
    {1, 49, "Tue, 07 Mar 2023 14:05:09 GMT+0300", 8, "2023-03-07 14:05:09 +0300"},
    {1, 50, "Tue,07 Mar 2023 14:05:09 +0300", 50, "2023-03-07 14:05:09 +0300"},
    {1, 51, "Tue, 07 Mar 2023 14:05:09 +0300", 7, "2023-03-07 14:05:09 +0300"},
    {1, 52, "Tue, 07 Mar 2023 14:05:09 +03:00", 52, "2023-03-07 14:05:09 +0300"},
    {1, 53, "Tue, 07 Mar 2023 14:05:09 --0300", 53, "2023-03-07 14:05:09 -0300"},
    {1, 54, "Tue 07 Mar 2023 14:05:09 +0300", 54, "2023-03-07 14:05:09 +0300"},
    // "+03" is a zone abbreviation to form 8; an hour count above 23 is not.
    {1, 55, "Tue, 07 Mar 2023 14:05:09 +03", 8, "2023-03-07 14:05:09 +0000"},
    {1, 55, "Tue, 07 Mar 2023 14:05:09 +24", 55, "2023-03-07 14:05:09 +2400"},
    {1, 56, "Tue, 07 Mar 2023 14:05:09 00", 56, "2023-03-07 14:05:09 +0000"},
    {1, 57, "Tue, 07 Mar 2023 14:05:09", 36, "2023-03-07 14:05:09 +0000"},
    {1, 58, "Tue, 07 Mar 2023 14:5:9 Z", 58, "2023-03-07 14:05:09 +0000"},
    {1, 59, "Tue, 07 Mar 2023", 39, "2023-03-07 00:00:00 +0000"},
    {1, 60, "March 7, 2023 2:05 PM", 60, "2023-03-07 14:05:00 +0000"},
    {1, 61, "March 7, 2023, 2:05 p.m.", 61, "2023-03-07 14:05:00 +0000"},
    {1, 62, "March 7, 2023 14:05:09", 62, "2023-03-07 14:05:09 +0000"},
    {1, 63, "March 7, 2023 02:05 PM", 60, "2023-03-07 14:05:00 +0000"},
    {1, 64, "March 7, 2023", 64, "2023-03-07 00:00:00 +0000"},
    {1, 65, "March 07, 2023 14:05", 65, "2023-03-07 14:05:00 +0000"},
    {1, 66, "March 07, 2023 02:05 PM", 60, "2023-03-07 14:05:00 +0000"},
    {1, 67, "March 07, 2023", 64, "2023-03-07 00:00:00 +0000"},
    {1, 68, "Mar 7, 2023 2:05:09 PM", 68, "2023-03-07 14:05:09 +0000"},
    {1, 69, "Mar 7, 2023", 69, "2023-03-07 00:00:00 +0000"},
    {1, 70, "Mar 07 2023 02:05:09PM", 70, "2023-03-07 14:05:09 +0000"},
    {1, 71, "Mar 07, 2023", 69, "2023-03-07 00:00:00 +0000"},
    {1, 72, "6/3/7 14:05", 72, "0000-03-07 14:05:00 +0000"},  // the form has no year
    {1, 73, "6-3-7 14:05", 73, "0000-03-07 14:05:00 +0000"},
    {1, 74, "7 March 2023 14:05:09 +0300", 74, "2023-03-07 14:05:09 +0300"},
    {1, 75, "7 March 2023", 75, "2023-03-07 00:00:00 +0000"},
    {1, 76, "7 Mar 2023 14:05:09 Z", 76, "2023-03-07 14:05:09 +0000"},
    {1, 77, "7 Mar 2023 14:05:09 +0300", 77, "2023-03-07 14:05:09 +0300"},
    {1, 78, "7 Mar 2023", 78, "2023-03-07 00:00:00 +0000"},
    {1, 79, "7.3.2023 14:05:09", 79, "2023-03-07 14:05:09 +0000"},
    {1, 80, "7/3/2023", 80, "2023-03-07 00:00:00 +0000"},
    {1, 81, "7-3-2023", 81, "2023-03-07 00:00:00 +0000"},
    {1, 82, "2023 March 07", 82, "2023-03-07 00:00:00 +0000"},
    {1, 83, "2023-3-7T14:05:09Z", 83, "2023-03-07 14:05:09 +0000"},
    {1, 84, "2023-3-7 14:05:09", 84, "2023-03-07 14:05:09 +0000"},
    {1, 85, "2023-3-7", 85, "2023-03-07 00:00:00 +0000"},
    {1, 86, "2023-3-07T14:05:09Z", 83, "2023-03-07 14:05:09 +0000"},
    {1, 87, "2023-03-07T14:05Z", 87, "2023-03-07 14:05:00 +0000"},
    {1, 88, "2023-03-07T14:05+03:00", 88, "2023-03-07 14:05:00 +0300"},
    {1, 89, "2023-03-07T14:05:09Z", 3, "2023-03-07 14:05:09 +0000"},
    {1, 90, "2023-03-07T14:05:09+03:00:00", 90, "2023-03-07 14:05:09 +0300"},
    {1, 91, "2023-03-07T14:05:09:+0300", 91, "2023-03-07 14:05:09 +0300"},
    {1, 92, "2023-03-07T14:05:09+0300", 92, "2023-03-07 14:05:09 +0300"},
    {1, 93, "2023-03-07T14:05:09+03:00", 3, "2023-03-07 14:05:09 +0300"},
    {1, 94, "2023-03-07T14:05:09 +0300", 94, "2023-03-07 14:05:09 +0300"},
    {1, 95, "2023-03-07T14:05:09:00", 95, "2023-03-07 14:05:09 +0000"},
    {1, 96, "2023-03-07T14:05:09", 96, "2023-03-07 14:05:09 +0000"},
    {1, 97, "2023-03-07 at 14:05:09", 97, "2023-03-07 14:05:09 +0000"},
    {1, 98, "2023-03-07 14:05:09Z", 98, "2023-03-07 14:05:09 +0000"},
    {1, 99, "2023-03-07 14:05:09+0300", 99, "2023-03-07 14:05:09 +0300"},
    {1, 100, "2023-03-07 14:05:09+03:00", 100, "2023-03-07 14:05:09 +0300"},
    {1, 101, "2023-03-07 14:05:09 +0300", 101, "2023-03-07 14:05:09 +0300"},
    {1, 102, "2023-03-07 14:05", 102, "2023-03-07 14:05:00 +0000"},
    {1, 103, "2023-03-07 00:00:00.0 14:05:09.5 +0300", 103, "2023-03-07 14:05:09.5 +0300"},
    {1, 104, "2023/03/07", 104, "2023-03-07 00:00:00 +0000"},
    {1, 105, "2023-03-07", 85, "2023-03-07 00:00:00 +0000"},
    {1, 106, "14:05 07.03.2023 +0300", 106, "2023-03-07 14:05:00 +0300"},
    {1, 107, "3/7/2023 2:05:09 PM", 107, "2023-03-07 14:05:09 +0000"},
    {1, 108, "12/25/2023", 108, "2023-12-25 00:00:00 +0000"},
    {1, 108, "3/7/2023", 80, "2023-07-03 00:00:00 +0000"},  // day first wins
    {1, 109, "23/3/7 14:05", 109, "2023-03-07 14:05:00 +0000"},
    {1, 110, "23-3-7 14:05", 110, "2023-03-07 14:05:00 +0000"},
    {1, 111, "07 Tuesday, Mar 2023 14:05", 111, "2023-03-07 14:05:00 +0000"},
    {1, 112, "07 Mar 2023 14:05:09 UT", 112, "2023-03-07 14:05:09 +0000"},
    {1, 113, "07 Mar 2023 14:05:09 +0300", 77, "2023-03-07 14:05:09 +0300"},
    {1, 114, "07 Mar 2023 14:05:09", 114, "2023-03-07 14:05:09 +0000"},
    {1, 115, "07 Mar 2023", 78, "2023-03-07 00:00:00 +0000"},
    {1, 116, "07.03.2023 14:05:09", 79, "2023-03-07 14:05:09 +0000"},
    {1, 117, "07/03/2023 14:05:09", 117, "2023-03-07 14:05:09 +0000"},
    {1, 118, "07.03.2023 14:05", 118, "2023-03-07 14:05:00 +0000"},
    {1, 119, "07/03/2023 - 14:05", 119, "2023-03-07 14:05:00 +0000"},
    {1, 120, "07.03.2023 +0300", 120, "2023-03-07 00:00:00 +0300"},
    {1, 121, "07/03/2023", 80, "2023-03-07 00:00:00 +0000"},
    {1, 122, "07-03-2023", 81, "2023-03-07 00:00:00 +0000"},
    {1, 123, "03/07/2023 02:05 PM", 123, "2023-03-07 14:05:00 +0000"},
    {1, 124, "12/25/2023 - 14:05", 124, "2023-12-25 14:05:00 +0000"},
    {1, 125, "12/25/2023", 108, "2023-12-25 00:00:00 +0000"},
    {1, 126, "12-25-2023", 126, "2023-12-25 00:00:00 +0000"},

    {2, 1, "Tue, March 07, 2023, 14:05:09 QQT", 1, "2023-03-07 14:05:09 +0000"},
    {2, 2, "Tue, March 07, 2023 14:05:09 QQT", 2, "2023-03-07 14:05:09 +0000"},
    {2, 3, "Tue, Mar 7, 2023 14:05 QQT", 3, "2023-03-07 14:05:00 +0000"},
    {2, 4, "Tue, Mar 7 2023 14:05 QQT", 4, "2023-03-07 14:05:00 +0000"},
    {2, 5, "Tue, Mar 7, 2023 14:05:09 QQT", 5, "2023-03-07 14:05:09 +0000"},
    {2, 6, "Tue Mar 7 14:05:09 2023 QQT", 6, "2023-03-07 14:05:09 +0000"},
    {2, 7, "Tue, Mar 07,2023 14:05:09 QQT", 7, "2023-03-07 14:05:09 +0000"},
    {2, 8, "Tuesday, March 7, 2023 14:05:09 QQT", 8, "2023-03-07 14:05:09 +0000"},
    {2, 9, "Tuesday, 7 March 2023 14:05:09 QQT", 9, "2023-03-07 14:05:09 +0000"},
    {2, 10, "Tuesday, 7 Mar 2023 14:05:09 QQT", 10, "2023-03-07 14:05:09 +0000"},
    {2, 11, "Tuesday, 07 March 2023 14:05:09 QQT", 9, "2023-03-07 14:05:09 +0000"},
    {2, 12, "Tue, 7 March 2023 14:05 QQT", 12, "2023-03-07 14:05:00 +0000"},
    {2, 13, "Tue, 7 March 2023, 14:05:09 QQT", 13, "2023-03-07 14:05:09 +0000"},
    {2, 14, "Tue, 7 March 2023 14:05:09 QQT", 14, "2023-03-07 14:05:09 +0000"},
    {2, 15, "Tue, 7 Mar 2023 14:5:9 QQT", 15, "2023-03-07 14:05:09 +0000"},
    {2, 16, "Tue, 7 Mar 2023 14:05 QQT", 16, "2023-03-07 14:05:00 +0000"},
    {2, 17, "Tue, 7 Mar 2023 14:05:09QQT", 17, "2023-03-07 14:05:09 +0000"},
    {2, 18, "Tue, 7 Mar 2023 14:05:09 QQT", 15, "2023-03-07 14:05:09 +0000"},
    {2, 19, "Tue 7 Mar 2023 14:05:09 QQT", 19, "2023-03-07 14:05:09 +0000"},
    {2, 20, "mon,7 Mar 2023 14:05:09 QQT", 20, "2023-03-07 14:05:09 +0000"},
    {2, 21, "Tue, 7 Mar 14:05:09 QQT", 21, "0000-03-07 14:05:09 +0000"},  // no year
    {2, 22, "Tue, 7 Mar 23 14:05:09 QQT", 22, "2023-03-07 14:05:09 +0000"},
    // The numeric month after the year overrides the month name.
    {2, 23, "Tue,07 March 2023 1205:09:33 QQT", 23, "2023-12-07 00:09:33 +0000"},
    {2, 24, "Tue, 07 Mar 2023 2:05:09 PM QQT", 24, "2023-03-07 14:05:09 +0000"},
    {2, 25, "Tue,07 Mar 2023 14:05 QQT", 25, "2023-03-07 14:05:00 +0000"},
    {2, 26, "Tue, 07 Mar 2023 14:05 QQT", 16, "2023-03-07 14:05:00 +0000"},
    {2, 27, "Tue, 07 Mar 2023, 14:05:09 QQT", 27, "2023-03-07 14:05:09 +0000"},
    {2, 28, "Tue, 07 Mar 2023 14:05:09QQT", 17, "2023-03-07 14:05:09 +0000"},
    {2, 29, "Tue, 07 Mar 2023 14:05:09 QQT", 15, "2023-03-07 14:05:09 +0000"},
    {2, 30, "Tue , 07 Mar 2023 14:05:09 QQT", 30, "2023-03-07 14:05:09 +0000"},
    {2, 31, "Tue, 07 Mar 23 14:05:09 QQT", 22, "2023-03-07 14:05:09 +0000"},
    {2, 32, "March 7, 2023 14:05:09 QQT", 32, "2023-03-07 14:05:09 +0000"},
    {2, 33, "March 07, 2023 14:05:09 QQT", 32, "2023-03-07 14:05:09 +0000"},
    {2, 34, "Mar 7, 2023 2:05:09 PM QQT", 34, "2023-03-07 14:05:09 +0000"},
    {2, 35, "Mar 7, 2023 14:05:09 QQT", 35, "2023-03-07 14:05:09 +0000"},
    {2, 36, "7 March 2023 14:05:09 QQT", 36, "2023-03-07 14:05:09 +0000"},
    {2, 37, "7 Mar 2023 14:05:09 QQT", 37, "2023-03-07 14:05:09 +0000"},
    {2, 38, "2023-03-07 14:05:09 QQT", 38, "2023-03-07 14:05:09 +0000"},
    {2, 39, "3/7/2023 2:05:09 PM QQT", 39, "2023-03-07 14:05:09 +0000"},
    {2, 40, "3/7/2023 14:05:09 QQT", 40, "2023-03-07 14:05:09 +0000"},
    {2, 41, "07 Mar 2023 14:05 QQT", 41, "2023-03-07 14:05:00 +0000"},
    {2, 42, "07 Mar 2023 14:05:09 QQT", 37, "2023-03-07 14:05:09 +0000"},
    {2, 43, "07/03/2023 14:05 QQT", 43, "2023-03-07 14:05:00 +0000"},
    {2, 44, "07-03-2023 14:05:09 QQT", 44, "2023-03-07 14:05:09 +0000"},
    {2, 45, "03/07/2023 14:05:09 QQT", 40, "2023-03-07 14:05:09 +0000"},
};

TEST(DateForms, EverySampleReadByItsForm) {
  // Indexed [list][row] with 1-based rows; index 0 of each is unused, and 127 leaves room for the
  // first list's 126 rows.
  int covered[3][127] = {};
  for (const Sample& c : kSamples) {
    SCOPED_TRACE(c.text);
    const dates::FormList& list = c.list == 1 ? dates::readerForms() : dates::readerZoneNameForms();
    // Guards the index before list.forms[c.form - 1] is read.
    ASSERT_LE(c.form, static_cast<int>(list.forms.size()));
    const auto& form = list.forms[c.form - 1];
    dates::Fields f;
    // Both the filter and the full reader of the sample's own row must accept it, so a filter
    // stricter than its form fails here.
    EXPECT_TRUE(form.mayRead(c.text)) << form.notation;
    EXPECT_TRUE(dates::readForm(form, c.text, f)) << form.notation;
    // firstReading gives a 0-based index, negative when no form reads the text; adding 1 makes it
    // comparable with the 1-based winner.
    EXPECT_EQ(dates::firstReading(list, c.text, f) + 1, c.winner);
    // A second-list sample the first list could read would never reach the second list. The one
    // text allowed is the one first-list row 8 also reads, as its own sample shows.
    if (c.list == 2 && std::string(c.text) != "Tue, 07 Mar 2023 14:05:09 QQT") {
      EXPECT_LT(dates::firstReading(dates::readerForms(), c.text, f), 0)
          << "a second-list sample the first list reads";
    }
    EXPECT_EQ(showOffset(parseDate(c.text)), c.want);
    // Marks the row so the loops below can require a sample for every row of both lists.
    covered[c.list][c.form] = 1;
  }
  for (int i = 1; i <= 126; ++i) EXPECT_TRUE(covered[1][i]) << "first list form " << i;
  for (int i = 1; i <= 45; ++i) EXPECT_TRUE(covered[2][i]) << "second list form " << i;
}

// ---------------------------------------------------------------- fields

struct Case {
  const char* text;
  const char* want;  // showOffset(parseDate(text)), "none" when unreadable
};

// Compares through showOffset, so the abbreviation never affects the result.
void expectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(showOffset(parseDate(c.text)), c.want) << c.text;
}

TEST(DateFields, NamesInAnyCaseWeekdayUnchecked) {
  // Names match in any case. The weekday is read but not checked against the date, so "Sun" on a
  // Tuesday passes, while an unknown weekday or month name makes the whole text unreadable.
  expectAll({
      {"tue, 07 MAR 2023 14:05:09 +0300", "2023-03-07 14:05:09 +0300"},
      {"TUESDAY, 07-mAr-23 14:05:09 QQT", "2023-03-07 14:05:09 +0000"},
      {"Sun, 07 Mar 2023 14:05:09 +0300", "2023-03-07 14:05:09 +0300"},  // wrong weekday
      {"wednesday, SEPTEMBER 6, 2023", "2023-09-06 00:00:00 +0000"},
      {"Tux, 07 Mar 2023 14:05:09 +0300", "none"},
      {"Tue, 07 Mrz 2023 14:05:09 +0300", "none"},
      {"Tue, 07 March 2023 14:05:09 +0300", "2023-03-07 14:05:09 +0300"},  // a later form
  });
}

TEST(DateFields, DaysMonthsYears) {
  // 29 February reads only in leap years (2024 and 2000 yes; 2023 and 2100 no), and day 0 or a day
  // past the month's end is rejected. Two-digit years 69 to 99 fall in the 1900s and 00 to 68 in
  // the 2000s, so 68 gives 2068 and 69 gives 1969.
  expectAll({
      {"Tue, 7 Mar 2023 14:05:09 +0300", "2023-03-07 14:05:09 +0300"},
      {"Wed, 29 Feb 2023 14:05:09 +0300", "none"},
      {"Thu, 29 Feb 2024 14:05:09 +0300", "2024-02-29 14:05:09 +0300"},
      {"Mon, 29 Feb 2100 14:05:09 +0000", "none"},
      {"Tue, 29 Feb 2000 14:05:09 +0000", "2000-02-29 14:05:09 +0000"},
      {"Mon, 31 Apr 2023 14:05:09 +0300", "none"},
      {"Mon, 00 Apr 2023 14:05:09 +0300", "none"},
      {"Mon, 32 Mar 2023 14:05:09 +0300", "none"},
      {"2023-13-01", "none"},
      {"2023-00-01", "none"},
      {"2023-12-31", "2023-12-31 00:00:00 +0000"},
      {"07 Mar 69 14:05 +0000", "1969-03-07 14:05:00 +0000"},
      {"07 Mar 99 14:05 +0000", "1999-03-07 14:05:00 +0000"},
      {"07 Mar 00 14:05 +0000", "2000-03-07 14:05:00 +0000"},
      {"07 Mar 68 14:05 +0000", "2068-03-07 14:05:00 +0000"},
      {"0001-01-01", "0001-01-01 00:00:00 +0000"},
      {"9999-12-31T23:59:59Z", "9999-12-31 23:59:59 +0000"},
      {"03/04/2023", "2023-04-03 00:00:00 +0000"},  // day first
      {"12/25/2023", "2023-12-25 00:00:00 +0000"},  // then month first
      {"07.03.2023 14:05:09", "2023-03-07 14:05:09 +0000"},
  });
}

TEST(DateFields, ClockFields) {
  // The hour runs 0 to 23, so 24:00:00 is rejected. On the 12-hour clock 12 AM is 0, 12 PM and 0
  // PM are both 12, and 13 PM is rejected.
  expectAll({
      {"Tue, 07 Mar 2023 4:05:09 +0300", "2023-03-07 04:05:09 +0300"},
      {"Tue, 07 Mar 2023 04:05:09 +0300", "2023-03-07 04:05:09 +0300"},
      {"Tue, 07 Mar 2023 23:59:59 +0300", "2023-03-07 23:59:59 +0300"},
      {"Tue, 07 Mar 2023 24:00:00 +0300", "none"},
      {"Tue, 07 Mar 2023 123:05:09 +0300", "none"},
      {"Tue, 07 Mar 2023 14:5:09 +0300", "none"},   // {mm} takes two digits
      {"Tue, 07 Mar 2023 14:05:9 +0300", "none"},
      {"Tue, 07 Mar 2023 14:60:09 +0300", "none"},
      {"Tue, 07 Mar 2023 14:05:60 +0300", "none"},
      {"2023-03-07T14:05:09+03:00", "2023-03-07 14:05:09 +0300"},
      {"2023-03-07T4:05:09Z", "2023-03-07 04:05:09 +0000"},
      // 12-hour clock.
      {"March 7, 2023 2:05 PM", "2023-03-07 14:05:00 +0000"},
      {"March 7, 2023 12:05 PM", "2023-03-07 12:05:00 +0000"},
      {"March 7, 2023 12:05 AM", "2023-03-07 00:05:00 +0000"},
      {"March 7, 2023 0:05 PM", "2023-03-07 12:05:00 +0000"},
      {"March 7, 2023 11:05 AM", "2023-03-07 11:05:00 +0000"},
      {"March 7, 2023 13:05 PM", "none"},
      {"March 7, 2023 2:05 pm", "none"},  // the form wants capitals
      {"Tue Mar 07, 2023 2:05 PM", "none"},  // and this one lower case
      {"Tue Mar 07, 2023 2:05 am", "2023-03-07 02:05:00 +0000"},
      {"March 7, 2023, 12:05 p.m.", "2023-03-07 12:05:00 +0000"},
  });
}

TEST(DateFields, FractionOfASecond) {
  // The fraction is kept to nine digits and further digits are dropped, not rounded
  // (…1234567891234 gives .123456789). A comma may stand for the point, and an all-zero fraction
  // prints without one.
  expectAll({
      {"2023-03-07T14:05:09.5+03:00", "2023-03-07 14:05:09.5 +0300"},
      {"2023-03-07T14:05:09,25Z", "2023-03-07 14:05:09.25 +0000"},
      {"2023-03-07T14:05:09.123456789Z", "2023-03-07 14:05:09.123456789 +0000"},
      {"2023-03-07T14:05:09.1234567891234Z", "2023-03-07 14:05:09.123456789 +0000"},
      {"2023-03-07T14:05:09.000000000Z", "2023-03-07 14:05:09 +0000"},
      {"Tue, 07 Mar 2023 14:05:09.5 +0300", "2023-03-07 14:05:09.5 +0300"},
      {"Tue, 7 Mar 2023 14:5:9.75 +0300 GMT", "2023-03-07 14:05:09.75 +0300"},
      {"2023-03-07T14:05:09.Z", "none"},
      {"2023-03-07T14:05:09.+03:00", "none"},
      {"2023-03-07T14:05.5Z", "none"},  // only after seconds
      {"2023-03-07 00:00:00,5 14:05:09,7 +0300", "2023-03-07 14:05:09.7 +0300"},
      {"2023-03-07 00:00:00.5 14:05:09.75 +0300", "none"},  // {.f1} takes one digit
  });
}

TEST(DateFields, WholeTextTrimmingAndLength) {
  // Blanks and Unicode spaces around the text are trimmed, but blanks inside it must match the
  // form one by one.
  expectAll({
      {"", "none"},
      {" \t\r\n", "none"},
      {"2023-03-07x", "none"},
      {"x2023-03-07", "none"},
      {"  2023-03-07 \n", "2023-03-07 00:00:00 +0000"},
      {"\xc2\xa0" "2023-03-07" "\xe3\x80\x80", "2023-03-07 00:00:00 +0000"},  // NBSP, ideographic space
      {"\xe2\x80\x83" "2023-03-07\xe2\x80\xa8", "2023-03-07 00:00:00 +0000"},  // em space, line separator
      {"2023-03-07\xe2\x80", "none"},  // a broken sequence is not space
      {"Tue, 07  Mar 2023 14:05:09 +0300", "none"},  // blanks are read one by one
      {"Tue Mar  7 14:05:09 QQT 2023", "2023-03-07 14:05:09 +0000"},
      {"Tue Mar   7 14:05:09 QQT 2023", "none"},
  });
  // A fraction makes forms open-ended, but no text longer than the limit is a date.
  std::string longFrac = "2023-03-07T14:05:09." + std::string(dates::kMaxDateLength, '1') + "Z";
  // kMaxDateLength digits alone reach the limit, so the whole text exceeds it even though the form
  // has no upper bound.
  EXPECT_FALSE(parseDate(longFrac));
  std::string okFrac = "2023-03-07T14:05:09." + std::string(100, '1') + "Z";
  // 100 digits fit within the limit and are cut to nine.
  EXPECT_EQ(showOffset(parseDate(okFrac)), "2023-03-07 14:05:09.111111111 +0000");
  std::string padded = std::string(10000, ' ') + "2023-03-07" + std::string(10000, '\n');
  // A short date padded with 20000 bytes of blanks and newlines still reads.
  EXPECT_EQ(showOffset(parseDate(padded)), "2023-03-07 00:00:00 +0000");
}

// ---------------------------------------------------------------- zones

TEST(DateZones, NumericZones) {
  struct NumCase {
    const char* text;
    // Seconds since the Unix epoch in UTC; e.g. 14:05:09 +0300 is 11:05:09 UTC, 1678187109.
    std::int64_t sec;  // the instant
    // Seconds east of UTC: +0300 gives 10800, -0330 gives -12600, +03:00:30 gives 10830.
    std::int32_t offset;
  } cases[] = {
      {"Tue, 07 Mar 2023 14:05:09 +0300", 1678187109, 10800},
      {"Tue, 07 Mar 2023 14:05:09 -0330", 1678210509, -12600},
      {"Tue, 07 Mar 2023 14:05:09 +0000", 1678197909, 0},
      {"Tue, 07 Mar 2023 14:05:09 -0000", 1678197909, 0},
      {"Tue, 07 Mar 2023 14:05:09 +2400", 1678111509, 86400},
      {"2023-03-07T14:05:09+05:45", 1678177209, 20700},
      {"2023-03-07T14:05:09-00:30", 1678199709, -1800},
      {"2023-03-07T14:05:09+03:00:30", 1678187079, 10830},
      {"2023-03-07T14:05:09Z", 1678197909, 0},
      {"Tue, 07 Mar 2023 14:05:09 +03:00", 1678187109, 10800},
  };
  for (const auto& c : cases) {
    auto t = parseDate(c.text);
    // Stops at the first unreadable text before t is dereferenced.
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->sec, c.sec) << c.text;
    EXPECT_EQ(t->offset, c.offset) << c.text;
  }
  // Rejected: 25 hours (24 is still accepted above), 60 minutes in either notation, five digits, a
  // sign other than + or -, and a letter among the digits.
  expectAll({
      {"Tue, 07 Mar 2023 14:05:09 +2500", "none"},
      {"Tue, 07 Mar 2023 14:05:09 +0360", "none"},
      {"Tue, 07 Mar 2023 14:05:09 +03000", "none"},
      {"Tue, 07 Mar 2023 14:05:09 *0300", "none"},
      {"2023-03-07T14:05:09+03:60", "none"},
      {"2023-03-07T14:05:09+0a:00", "none"},
  });
}

TEST(DateZones, AbbreviationsNoZoneUses) {
  // Clock time at offset zero under the name read; GMT with an hour count
  // at that many hours.
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 QQT")), "2023-03-07 14:05:09 +0000 QQT");
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 GMT+3")), "2023-03-07 14:05:09 +0300 GMT+3");
  EXPECT_EQ(parseDate("Tue, 07 Mar 2023 14:05:09 GMT+3")->sec, 1678187109);  // 11:05:09 UTC
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 GMT-11")), "2023-03-07 14:05:09 -1100 GMT-11");
  // After GMT a signed count of at most 23 hours is hours even with leading zeros, so +0003 is
  // three hours and gives +0300.
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 GMT+0003")), "2023-03-07 14:05:09 +0300 GMT+0003");
  // An hour count above 23 after GMT makes the whole text unreadable.
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 GMT+24")), "none");
  // A sign and an hour count of at most 23 is an abbreviation, read at zero.
  EXPECT_EQ(show(parseDate("07 Mar 23 14:05 +0010")), "2023-03-07 14:05:00 +0000 +0010");
  EXPECT_EQ(show(parseDate("07 Mar 23 14:05 -23")), "2023-03-07 14:05:00 +0000 -23");
  EXPECT_EQ(show(parseDate("07 Mar 23 14:05 +3")), "2023-03-07 14:05:00 +0000 +3");  // one digit
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 -7")), "2023-03-07 14:05:09 +0000 -7");
  // ... and a larger count is not: +0300 falls through to the numeric form.
  EXPECT_EQ(showOffset(parseDate("07 Mar 23 14:05 +0300")), "2023-03-07 14:05:00 +0300");
  EXPECT_EQ(show(parseDate("07 Mar 23 14:05 +24")), "none");
  // Shapes of abbreviations.
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 AEST")), "2023-03-07 14:05:09 +0000 AEST");
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 ChST")), "2023-03-07 14:05:09 +0000 ChST");
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 WITA")), "2023-03-07 14:05:09 +0000 WITA");
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 ACWST")), "2023-03-07 14:05:09 +0000 ACWST");
  // Each makes the whole date unreadable, while AEST, ChST, WITA and ACWST above read; being
  // capitals of a given length alone does not make an abbreviation.
  for (const char* bad : {"ABCD", "ABCDE", "ABCDEF", "AB", "Qqt", "+", "GMTX"})
    EXPECT_FALSE(parseDate(std::string("Tue, 07 Mar 2023 14:05:09 ") + bad)) << bad;
  // UTC and Z.
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 UTC")), "2023-03-07 14:05:09 +0000 UTC");
  // Z and a missing zone both carry the name UTC.
  EXPECT_EQ(show(parseDate("2023-03-07T14:05:09Z")), "2023-03-07 14:05:09 +0000 UTC");
  EXPECT_EQ(show(parseDate("2023-03-07")), "2023-03-07 00:00:00 +0000 UTC");
  // A numeric zone beside an abbreviation decides the instant.
  EXPECT_EQ(show(parseDate("Tue, 7 Mar 2023 14:05:09 +0300 QQT")), "2023-03-07 14:05:09 +0300 QQT");
  // The numeric zone inside the text gives the offset and the parenthesised text gives the name;
  // "(+24)" below fails because +24 is no abbreviation.
  EXPECT_EQ(show(parseDate("thu Sep 18 2000 4:11:53 GMT-0000 (+3)")), "2000-09-18 04:11:53 +0000 +3");
  EXPECT_EQ(show(parseDate("Mon Sep 18 2000 4:11:53 GMT+0200 (-23)")), "2000-09-18 04:11:53 +0200 -23");
  EXPECT_EQ(show(parseDate("Mon Sep 18 2000 4:11:53 GMT+0200 (+24)")), "none");
  // GMT or UTC followed by a numeric zone that is no hour count: that zone,
  // wherever an abbreviation is read (first list, second list).
  expectAll({
      {"Tue, 27 Apr 2010 23:36:04 GMT+00:00", "2010-04-27 23:36:04 +0000"},
      {"Tue, 27 Apr 2010 23:36:04 GMT-05:30", "2010-04-27 23:36:04 -0530"},
      {"Tue, 07 Mar 2023 14:05:09 UTC+03:00", "2023-03-07 14:05:09 +0300"},
      {"Tue, 07 Mar 2023 14:05:09 UTC-0330", "2023-03-07 14:05:09 -0330"},
      {"Tue, 7 Mar 2023 14:05:09 GMT+05:30", "2023-03-07 14:05:09 +0530"},
      {"Tue, 7 Mar 2023 14:05:09 GMT+0530", "2023-03-07 14:05:09 +0530"},
      {"March 7, 2023 14:05:09 UTC-01:00", "2023-03-07 14:05:09 -0100"},
      {"Tue, 07 Mar 2023 14:05:09 GMT+0010", "2023-03-07 14:05:09 +1000"},  // an hour count
      {"Tue, 07 Mar 2023 14:05:09 GMT+00:60", "none"},
      {"Tue, 07 Mar 2023 14:05:09 GMT+00:0", "none"},
  });
  // 23:36:04 UTC that day: GMT+00:00 is offset zero.
  EXPECT_EQ(parseDate("Tue, 27 Apr 2010 23:36:04 GMT+00:00")->sec, 1272411364);
}

// tryTimeParse reads only six fixed forms, without trimming, and without the second list.
TEST(DateSixForms, NoTrimming) {
  struct TCase {
    const char* text;
    const char* want;
  } cases[] = {
      {"07 Mar 23 14:05 QQT", "2023-03-07 14:05:00 +0000"},
      {"07 Mar 23 14:05 +0300", "2023-03-07 14:05:00 +0300"},
      {"Tuesday, 07-Mar-23 14:05:09 QQT", "2023-03-07 14:05:09 +0000"},
      {"Tue, 07 Mar 2023 14:05:09 GMT", "2023-03-07 14:05:09 +0000"},
      {"Tue, 07 Mar 2023 14:05:09 +0300", "2023-03-07 14:05:09 +0300"},
      {"2023-03-07T14:05:09+03:00", "2023-03-07 14:05:09 +0300"},
      {"2023-03-07T14:05:09.25+03:00", "2023-03-07 14:05:09.25 +0300"},
      {"tue, 07 mar 2023 4:05:09 +0300", "2023-03-07 04:05:09 +0300"},
      {"Tue, 7 Mar 2023 14:05:09 +0300", "none"},   // the day needs its zero
      {"Tue, 07 March 2023 14:05:09 +0300", "none"},  // and the month is abbreviated
      {" Tue, 07 Mar 2023 14:05:09 +0300", "none"},  // no trimming
      {"Tue, 07 Mar 2023 14:05:09 +0300 ", "none"},
      {"2023-03-07", "none"},
      {"2023-03-07 14:05:09Z", "none"},
      {"Tue Mar  7 14:05:09 QQT 2023", "none"},
      {"", "none"},
  };
  // The day needs two digits and the month is abbreviated, so one-digit days and full month names
  // read as "none" here.
  for (const auto& c : cases) EXPECT_EQ(showOffset(tryTimeParse(c.text)), c.want) << c.text;
  // The six forms try letters before digits: "+0010" is an abbreviation to
  // them (read at offset zero), while the lenient reader's RFC 1123 form
  // with a numeric zone comes first.
  EXPECT_EQ(show(tryTimeParse("Tue, 07 Mar 2023 14:05:09 +0010")), "2023-03-07 14:05:09 +0000 +0010");
  EXPECT_EQ(showOffset(parseDate("Tue, 07 Mar 2023 14:05:09 +0010")), "2023-03-07 14:05:09 +0010");
  EXPECT_EQ(showOffset(tryTimeParse("Tue, 07 Mar 2023 14:05:09 +0300")), "2023-03-07 14:05:09 +0300");
  // Otherwise both readers agree on these texts.
  for (const auto& c : cases) {
    auto t = tryTimeParse(c.text);
    if (!t) continue;
    auto d = parseDate(c.text);
    ASSERT_TRUE(d) << c.text;
    EXPECT_TRUE(d->sameInstant(*t)) << c.text;
  }
}

// parseRfc1123Z reads the form the timestamp file stores: RFC 1123 with a numeric zone, whole text
// only.
TEST(DateTimestampForm, ReadsAndRoundTrips) {
  auto t = parseRfc1123Z("Tue, 07 Mar 2023 14:05:09 +0300");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->sec, 1678187109);
  EXPECT_EQ(t->offset, 10800);
  auto frac = parseRfc1123Z("sat, 07 MAR 2023 14:05:09.999 -0000");  // case, weekday, fraction
  ASSERT_TRUE(frac);
  EXPECT_EQ(frac->sec, 1678197909);
  // ".999" becomes 999000000 nanoseconds.
  EXPECT_EQ(frac->nsec, 999000000);
  // Rejected: the empty text, a trailing or leading blank, a trailing newline, an abbreviation in
  // place of the offset, a one-digit day, and the ISO form.
  for (const char* bad : {"", "Tue, 07 Mar 2023 14:05:09 +0300 ", " Tue, 07 Mar 2023 14:05:09 +0300",
                          "Tue, 07 Mar 2023 14:05:09 GMT", "Tue, 7 Mar 2023 14:05:09 +0300",
                          "2023-03-07T14:05:09Z", "Tue, 07 Mar 2023 14:05:09 +0300\n"}) {
    auto r = parseRfc1123Z(bad);
    EXPECT_FALSE(r) << bad;
  }
  auto err = parseRfc1123Z("xyz\n");
  ASSERT_FALSE(err);
  // The text is quoted with its newline escaped as \n, followed by the reference layout it was
  // expected to match.
  EXPECT_EQ(err.error().message(),
            R"(cannot read "xyz\n" as a date like "Mon, 02 Jan 2006 15:04:05 -0700")");
  // What the timestamp file stores reads back to the same instant.
  for (const char* text : {"2023-03-07T14:05:09.5+03:00", "1969-12-31T23:59:59-11:30",
                           "0001-01-01T00:00:00Z", "2038-01-19T03:14:08+14:00"}) {
    auto d = parseDate(text);
    ASSERT_TRUE(d) << text;
    auto back = parseRfc1123Z(base::formatRfc1123Z(*d));
    ASSERT_TRUE(back) << base::formatRfc1123Z(*d);
    // Only the second and the offset are compared; the .5 fraction is not checked here.
    EXPECT_EQ(back->sec, d->sec) << text;
    EXPECT_EQ(back->offset, d->offset) << text;
  }
}

// Eight threads run both readers over the texts 200 times; each keeps only its first round, which
// includes the first zone and abbreviation look-ups.
TEST(DateReaders, ConcurrentUse) {
  const std::vector<std::string> texts = {
      "Tue, 07 Mar 2023 14:05:09 +0300", "2023-03-07T14:05:09Z", "Tue, 7 Mar 2023 14:05:09 EST",
      "Tue, 7 Mar 2023 14:05:09 CET", "Tue, 07 Mar 2023 14:05:09 MSK", "Tue, 07 Mar 2023 14:05:09 EDT",
      "12-25-2023", "not a date at all", "Tue, 7 Mar 2023 14:05:09 NOZ"};
  std::vector<std::string> want;
  // Expected values come from this process after the threads, so that the
  // first look-ups of zones and abbreviations happen concurrently.
  std::vector<std::vector<std::string>> got(8);
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&, k] {
      for (int round = 0; round < 200; ++round)
        for (const auto& t : texts) {
          std::string s = show(parseDate(t)) + "|" + show(tryTimeParse(t));
          if (round == 0) got[k].push_back(s);
        }
    });
  for (auto& th : threads) th.join();
  // Computed once in this thread after every worker has joined.
  for (const auto& t : texts) want.push_back(show(parseDate(t)) + "|" + show(tryTimeParse(t)));
  // Every thread's first round must match the later single-threaded results exactly, including the
  // "none" results.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], want);
}

TEST(DateZones, RuleStringsAfterTheListedTransitions) {
  using dates::parseTzRule;
  // A POSIX TZ rule: EST five hours west, EDT one hour ahead, from the second Sunday of March to
  // the first Sunday of November, both at the default 02:00 local time.
  auto ny = parseTzRule("EST5EDT,M3.2.0,M11.1.0");
  ASSERT_TRUE(ny);
  // POSIX counts offsets west as positive, so 5 becomes -18000 seconds and daylight time is
  // -14400.
  EXPECT_EQ(ny->stdOffset, -18000);
  EXPECT_EQ(ny->dstOffset, -14400);
  // 2069: daylight time from 10 March 07:00 UTC to 3 November 06:00 UTC.
  const std::int64_t mar10 = base::daysFromCivil(2069, 3, 10) * 86400, nov3 = base::daysFromCivil(2069, 11, 3) * 86400;
  // One second before the change is still standard time, and the change second itself is daylight
  // time; the end is checked the same way.
  EXPECT_EQ(ny->at(mar10 + 7 * 3600 - 1).abbrev, "EST");
  EXPECT_EQ(ny->at(mar10 + 7 * 3600).abbrev, "EDT");
  EXPECT_EQ(ny->at(nov3 + 6 * 3600 - 1).abbrev, "EDT");
  EXPECT_EQ(ny->at(nov3 + 6 * 3600).abbrev, "EST");
  // The angle brackets let the name hold a sign and digits; POSIX -3:30 means east of UTC, giving
  // 12600 seconds.
  auto fixed = parseTzRule("<+0330>-3:30");
  ASSERT_TRUE(fixed);
  EXPECT_FALSE(fixed->hasDst);
  EXPECT_EQ(fixed->at(0).offset, 12600);
  EXPECT_EQ(fixed->at(0).abbrev, "+0330");
  // Rejected: empty, a name under three letters, no offset, daylight time without rules, one rule
  // only, month 13, week 6, Julian day 0, trailing text, and an unclosed bracket.
  for (const char* bad : {"", "E5", "EST", "EST5EDT", "EST5EDT,M3.2.0", "EST5EDT,M13.2.0,M11.1.0",
                          "EST5EDT,M3.6.0,M11.1.0", "EST5EDT,J0,J365", "EST5EDT,M3.2.0,M11.1.0x", "<+03-3"})
    EXPECT_FALSE(parseTzRule(bad)) << bad;
  // The rule strings of real zones (negative and late change times, southern
  // and negative daylight time) agree with the transitions the files list,
  // hour by hour over years both cover.
  for (const char* name : {"America/New_York", "Europe/Moscow", "Australia/Sydney", "America/Nuuk",
                           "Asia/Jerusalem", "Europe/Dublin", "America/Santiago", "Pacific/Chatham"}) {
    SCOPED_TRACE(name);
    auto rule = dates::tzRuleOfFile(std::string("/usr/share/zoneinfo/") + name);
    ASSERT_TRUE(rule);
    const date::time_zone* zone = date::locate_zone(name);
    int mismatches = 0;
    // Hourly over 2030 to 2035, about 52,600 instants per zone, comparing offset and abbreviation
    // with the date library's answer.
    for (std::int64_t t = base::daysFromCivil(2030, 1, 1) * 86400; t < base::daysFromCivil(2036, 1, 1) * 86400; t += 3600) {
      auto want = zone->get_info(date::sys_seconds{std::chrono::seconds{t}});
      auto got = rule->at(t);
      // Each bool adds 0 or 1, so the total counts hours that differ.
      mismatches += got.offset != want.offset.count() || got.abbrev != want.abbrev;
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// ---------------------------------------------------------------- local zones

TEST(DateLocalUtc, AbbreviationsAndNumericZones) {
  REQUIRE_LOCAL_ZONE("UTC", "Etc/UTC");
  // The local zone has offset zero, so a zero offset carries its name.
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 +0000")), "2023-03-07 14:05:09 +0000 UTC");
  // +0300 is not the local offset, so the numeric zone is its own name.
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 +0300")), "2023-03-07 14:05:09 +0300 +0300");
  // Abbreviations of other zones: clock time at offset zero.
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 MSK")), "2023-03-07 14:05:09 +0000 MSK");
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 GMT")), "2023-03-07 14:05:09 +0000 GMT");
  // "+03" is an abbreviation to the first list and reads at offset zero.
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 +03")), "2023-03-07 14:05:09 +0000 +03");
  // Both readings of an RFC 1123 date with a foreign abbreviation agree.
  EXPECT_EQ(show(tryTimeParse("Tue, 07 Mar 2023 14:05:09 EST")), "2023-03-07 14:05:09 +0000 EST");
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 EST")), "2023-03-07 14:05:09 +0000 EST");
}

TEST(DateLocalUtc, SecondListZoneNames) {
  REQUIRE_LOCAL_ZONE("UTC", "Etc/UTC");
  // Only the second list reads these; the abbreviation names a zone of the
  // database, and the time is read in it.
  EXPECT_EQ(show(parseDate("Tue, 7 Mar 2023 14:05:09 EST")), "2023-03-07 14:05:09 -0500 EST");
  EXPECT_EQ(show(parseDate("Tue, 7 Mar 2023 14:05:09 CET")), "2023-03-07 14:05:09 +0100 CET");
  // The CET zone's standard offset fixes the instant at 13:05:09 UTC, which shows in July as CEST,
  // +0200, 15:05:09.
  EXPECT_EQ(show(parseDate("Tue, 7 Jul 2023 14:05:09 CET")), "2023-07-07 15:05:09 +0200 CEST");
  EXPECT_EQ(show(parseDate("Tuesday, 7 March 2023 14:05:09 HST")), "2023-03-07 14:05:09 -1000 HST");
  EXPECT_EQ(show(parseDate("Tue, 7 Mar 2023 14:05:09 UTC")), "2023-03-07 14:05:09 +0000 UTC");
  // A zone of that name whose abbreviations differ: the clock at offset zero.
  EXPECT_EQ(show(parseDate("Tue, 7 Mar 2023 14:05:09 ROC")), "2023-03-07 14:05:09 +0000 ROC");
  // No zone of that name.
  EXPECT_EQ(show(parseDate("Tue, 7 Mar 2023 14:05:09 MSK")), "2023-03-07 14:05:09 +0000 MSK");
  EXPECT_EQ(show(parseDate("Tue, 7 Mar 2023 14:05:09 GMT+3")), "2023-03-07 14:05:09 +0300 GMT+3");
  // Blanks around the text do not change the zone it is read in.
  EXPECT_EQ(show(parseDate("  Tue, 7 Mar 2023 14:05:09 EST\n")), "2023-03-07 14:05:09 -0500 EST");
  // tryTimeParse has no second list.
  EXPECT_EQ(show(tryTimeParse("Tue, 7 Mar 2023 14:05:09 EST")), "none");
}

TEST(DateLocalMoscow, LocalAbbreviations) {
  REQUIRE_LOCAL_ZONE("Europe/Moscow");
  // MSK is a local abbreviation, so it takes the local offset then in effect, +0300, instant
  // 11:05:09 UTC.
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 MSK")), "2023-03-07 14:05:09 +0300 MSK");
  EXPECT_EQ(parseDate("Tue, 07 Mar 2023 14:05:09 MSK")->sec, 1678187109);
  EXPECT_EQ(show(tryTimeParse("Tue, 07 Mar 2023 14:05:09 MSK")), "2023-03-07 14:05:09 +0300 MSK");
  EXPECT_EQ(show(tryTimeParse("07 Mar 23 14:05 MSK")), "2023-03-07 14:05:00 +0300 MSK");
  EXPECT_EQ(show(tryTimeParse("Tuesday, 07-Mar-23 14:05:09 MSK")), "2023-03-07 14:05:09 +0300 MSK");
  // Second list: no zone named MSK, the local reading stands.
  EXPECT_EQ(show(parseDate("Tue, 7 Mar 2023 14:05:09 MSK")), "2023-03-07 14:05:09 +0300 MSK");
  // MSK was four hours east from 2011 to 2014: the offset in effect then.
  EXPECT_EQ(show(parseDate("Wed, 07 Mar 2012 14:05:09 MSK")), "2012-03-07 14:05:09 +0400 MSK");
  EXPECT_EQ(show(parseDate("Tue, 07 Jul 2009 14:05:09 MSD")), "2009-07-07 14:05:09 +0400 MSD");
  // MSD in winter: its offset places the instant, shown in the zone then in effect.
  EXPECT_EQ(show(parseDate("Wed, 07 Jan 2009 14:05:09 MSD")), "2009-01-07 13:05:09 +0300 MSK");
  // A numeric zone equal to the local offset carries the local name.
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 +0300")), "2023-03-07 14:05:09 +0300 MSK");
  EXPECT_EQ(show(parseDate("2023-03-07T14:05:09+03:00")), "2023-03-07 14:05:09 +0300 MSK");
  // In 2012 the local offset was +0400, so +0300 matches no local name.
  EXPECT_EQ(show(parseDate("Wed, 07 Mar 2012 14:05:09 +0300")), "2012-03-07 14:05:09 +0300 +0300");
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 +0300 MSK")), "2023-03-07 14:05:09 +0300 MSK");
  EXPECT_EQ(show(parseDate("Tue, 7 Mar 2023 14:05:09 +0300 QQT")), "2023-03-07 14:05:09 +0300 QQT");
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 +0000")), "2023-03-07 14:05:09 +0000 +0000");
  // Abbreviations Moscow never used.
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 EST")), "2023-03-07 14:05:09 +0000 EST");
  // The one-digit day routes this to the second list, which finds the EST zone at -0500.
  EXPECT_EQ(show(parseDate("Tue, 7 Mar 2023 14:05:09 EST")), "2023-03-07 14:05:09 -0500 EST");
  // A date with no zone reads as UTC, not as local time.
  EXPECT_EQ(show(parseDate("2023-03-07")), "2023-03-07 00:00:00 +0000 UTC");
}

TEST(DateLocalNewYork, LocalAbbreviations) {
  REQUIRE_LOCAL_ZONE("America/New_York");
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 EST")), "2023-03-07 14:05:09 -0500 EST");
  EXPECT_EQ(show(tryTimeParse("Tue, 07 Mar 2023 14:05:09 EST")), "2023-03-07 14:05:09 -0500 EST");
  EXPECT_EQ(show(parseDate("Fri, 07 Jul 2023 14:05:09 EDT")), "2023-07-07 14:05:09 -0400 EDT");
  // EDT before the spring change (12 March 2023): EDT's offset places the
  // instant; the zone in effect then shows it.
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 EDT")), "2023-03-07 13:05:09 -0500 EST");
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 -0500")), "2023-03-07 14:05:09 -0500 EST");
  // In July the local offset is -0400, so -0500 carries no name.
  EXPECT_EQ(show(parseDate("Fri, 07 Jul 2023 14:05:09 -0500")), "2023-07-07 14:05:09 -0500 -0500");
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 MSK")), "2023-03-07 14:05:09 +0000 MSK");
  // Second list: the zone named EST (no daylight saving) is used.
  EXPECT_EQ(show(parseDate("Fri, 7 Jul 2023 14:05:09 EST")), "2023-07-07 14:05:09 -0500 EST");
  EXPECT_EQ(show(parseDate("Tue, 07 Mar 2023 14:05:09 +0000")), "2023-03-07 14:05:09 +0000 +0000");
  // After 2037, past the transitions the zone file lists, its rule string
  // still gives daylight time.
  EXPECT_EQ(show(parseDate("Wed Mar 28 4:48:45 -0500 2069")), "2069-03-28 04:48:45 -0500 -0500");
  EXPECT_EQ(show(parseDate("Mon Jan 28 4:48:45 -0500 2069")), "2069-01-28 04:48:45 -0500 EST");
  // The two-digit year 68 becomes 2068, where April is daylight time from the rule string.
  EXPECT_EQ(show(parseDate("FRIDAY, 19-Apr-68 2:13:38 EDT")), "2068-04-19 02:13:38 -0400 EDT");
  EXPECT_EQ(show(parseDate("Wed, 07 Mar 2068 14:05:09 EDT")), "2068-03-07 13:05:09 -0500 EST");
  // Far past the listed transitions, July at -0400 is still EDT.
  EXPECT_EQ(show(parseDate("Sat, 07 Jul 2125 14:05:09 -0400")), "2125-07-07 14:05:09 -0400 EDT");
}

}  // namespace
