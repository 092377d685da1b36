/*
 * Exercises Message's builders for FTN header kludges and for the end of the body: MSGID, PID,
 * CHRS, TZUTC, the tear line, the origin line, SEEN-BY and PATH. Most tests build a Message that
 * has only its sender set, call one setter, and check either the Headers table keyed by kludge
 * name or the Text lines. The last test calls every setter in the order used to compose a message.
 * It shows that Headers iterates in insertion order and that the body ends with tear line, origin,
 * SEEN-BY and PATH in that order.
 */
#include "ftn/message.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/utf8.h"

namespace ftn {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;

// Parses an address literal and takes its value unchecked, so only well-formed literals are
// passed.
FtnAddr addr(const char* s) { return NewFtnAddr(s).value(); }

// Sets only the sender address, which is the one field that MSGID, the origin line and
// SEEN-BY/PATH are derived from.
Message from(const char* a) {
  Message m;
  m.FromAddr = addr(a);
  return m;
}

// The MSGID value is the sender address, a space and eight lowercase hex digits of the CRC-32 of
// the given string, so the same input always yields the same identifier.
TEST(Message, MsgIdFromString) {
  Message m = from("1:23/456");
  m.GenMsgIdFromString("123456789");  // the CRC-32 check value is cbf43926
  ASSERT_NE(m.Headers.Get("MSGID"), nullptr);
  EXPECT_EQ(*m.Headers.Get("MSGID"), "1:23/456 cbf43926");
  m.GenMsgIdFromString("123456789");
  EXPECT_EQ(*m.Headers.Get("MSGID"), "1:23/456 cbf43926");
  // The CRC-32 of empty input is zero, hence eight zero digits.
  m.GenMsgIdFromString("");
  EXPECT_EQ(*m.Headers.Get("MSGID"), "1:23/456 00000000");
  EXPECT_EQ(m.Headers.size(), 1u);  // each call replaces the identifier

  // The point is part of the identifier, the domain is not.
  Message p = from("1:23/456.7@fidonet");
  p.GenMsgIdFromString("123456789");
  EXPECT_EQ(*p.Headers.Get("MSGID"), "1:23/456.7 cbf43926");
}

// A random identifier has the same shape as the string-derived one; the regex escapes the point's
// dot so that a literal '.' is required.
TEST(Message, RandomMsgId) {
  Message m = from("1:23/456.7");
  m.GenMsgId();
  std::string first = *m.Headers.Get("MSGID");
  EXPECT_THAT(first, MatchesRegex("1:23/456[.]7 [0-9a-f]{8}"));
  m.GenMsgId();
  EXPECT_NE(*m.Headers.Get("MSGID"), first);
  EXPECT_EQ(m.Headers.size(), 1u);
}

// The PID value is the pid, a space, then version and serial joined with nothing between them.
// Each of the three parts is cut to 10 characters on its own: "SERIAL12345678" keeps "SERIAL1234",
// giving "vSERIAL1234", and "version-1.2.3" keeps "version-1.".
TEST(Message, Pid) {
  struct Case {
    std::string pid, version, serial, want;
  };
  const Case cases[] = {
      {"quorvane", "v0.3", "", "quorvane v0.3"},
      {"ABCDEFGHIJKL", "v0.3", "", "ABCDEFGHIJ v0.3"},
      {"p", "version-1.2.3", "", "p version-1."},
      {"p", "v", "SERIAL12345678", "p vSERIAL1234"},
      {"ПродуктДлинный", "в1", "", "ПродуктДли в1"},  // cut in characters
      {"", "", "", " "},
  };
  for (const Case& c : cases) {
    Message m;
    m.SetPid(c.pid, c.version, c.serial);
    EXPECT_EQ(*m.Headers.Get("PID"), c.want) << c.pid;
  }
}

// Names are matched case-insensitively against a fixed list, and ISO-8859-1 is accepted for
// LATIN-1. The CHRS value is the canonical name followed by 2 for single-byte pages and 4 for
// UTF-8, and charmap is set to match.
TEST(Message, Charset) {
  struct Case {
    const char* name;
    const char* chrs;
    Charmap map;
  };
  for (const Case& c : {Case{"CP866", "CP866 2", Charmap::CP866}, Case{"cp866", "CP866 2", Charmap::CP866},
                        Case{"Cp866", "CP866 2", Charmap::CP866}, Case{"cp437", "CP437 2", Charmap::CP437},
                        Case{"CP850", "CP850 2", Charmap::CP850}, Case{"cp1251", "CP1251 2", Charmap::CP1251},
                        Case{"koi8-r", "KOI8-R 2", Charmap::KOI8R}, Case{"Latin-1", "LATIN-1 2", Charmap::LATIN1},
                        Case{"ISO-8859-1", "LATIN-1 2", Charmap::LATIN1}, Case{"utf-8", "UTF-8 4", Charmap::UTF8}}) {
    Message m;
    ASSERT_TRUE(m.SetCharset(c.name)) << c.name;
    EXPECT_EQ(*m.Headers.Get("CHRS"), c.chrs);
    EXPECT_EQ(m.charmap, c.map);
  }
  // Spellings not on the list are refused, including the CHRS value itself and names that differ
  // only by a dash or a space. A refusal leaves both Headers and charmap untouched.
  for (const char* bad : {"UTF8", "ibm866", "CP866 2", "", "cp 866", "KOI8-U"}) {
    Message m;
    auto st = m.SetCharset(bad);
    ASSERT_FALSE(st) << bad;
    EXPECT_EQ(st.error().message(), std::string("unsupported charset ") + bad);
    EXPECT_TRUE(m.Headers.empty());
    EXPECT_FALSE(m.charmap.has_value());
  }
}

// TZUTC is the offset as HHMM, with a leading '-' only when negative and no '+'. A zero offset is
// written only when the time carries an abbreviation; with no abbreviation it leaves no entry. For
// example, 1230 s is 20 min 30 s, so "0020".
TEST(Message, Tzutc) {
  struct Case {
    std::int32_t offset;
    const char* abbrev;
    const char* want;  // nullptr: no entry
  };
  const Case cases[] = {
      {3 * 3600, "MSK", "0300"},  {5 * 3600 + 1800, "IST", "0530"}, {0, "UTC", "0000"},
      {-5 * 3600, "EST", "-0500"}, {-(3 * 3600 + 1800), "", "-0330"}, {-1800, "", "-0030"},
      {0, "", nullptr},           {1230, "LMT", "0020"},  // seconds of the offset are dropped
      {14 * 3600, "", "1400"},
  };
  for (const Case& c : cases) {
    Message m;
    // Only the offset and abbreviation vary; the civil date and time are fixed.
    m.Datetime = base::fromCivil(2024, 3, 5, 14, 7, 9, 0, c.offset, c.abbrev);
    m.SetTzutc();
    const std::string* got = m.Headers.Get("TZUTC");
    if (c.want == nullptr) {
      EXPECT_EQ(got, nullptr) << c.offset;
    } else {
      ASSERT_NE(got, nullptr) << c.offset;
      EXPECT_EQ(*got, c.want);
    }
  }
}

// The index returned is that of the last line beginning with the prefix, or nothing when no line
// matches. "---b" counts for "---", so the answer is 2. An empty prefix matches every line, so the
// answer is the last index, 3.
TEST(Message, LastIndexStringPrefix) {
  Message m;
  EXPECT_FALSE(m.lastIndexStringPrefix("---"));
  m.Text = {"--- a", "x", "---b", "y"};
  EXPECT_EQ(m.lastIndexStringPrefix("---"), 2u);
  EXPECT_EQ(m.lastIndexStringPrefix(""), 3u);
  EXPECT_FALSE(m.lastIndexStringPrefix("z"));
}

// When a line beginning with "---" exists, the last such line is overwritten in place with no
// blank added. Otherwise "--- " plus the text goes after a blank line, just before the last " *
// Origin: " line if there is one, and at the end if not.
TEST(Message, TearLine) {
  struct Case {
    const char* what;
    std::vector<std::string> text;
    std::string tear;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"appended", {"body", "", "http://x"}, "quorvane", {"body", "", "http://x", "", "--- quorvane"}},
      {"empty text", {}, "q", {"", "--- q"}},
      {"empty tearline text keeps its blank", {"b"}, "", {"b", "", "--- "}},
      {"a body row of dashes is taken for the tearline",
       {"a", "-----------", "b", "---", "c"},
       "q",
       {"a", "-----------", "b", "--- q", "c"}},
      {"before an existing origin line",
       {"b", " * Origin: X (1:2/3)", "SEEN-BY: 2/3"},
       "q",
       {"b", "", "--- q", " * Origin: X (1:2/3)", "SEEN-BY: 2/3"}},
      {"before the last of two origin lines",
       {" * Origin: A (1:2/3)", "m", " * Origin: B (1:2/3)"},
       "q",
       {" * Origin: A (1:2/3)", "m", "", "--- q", " * Origin: B (1:2/3)"}},
      {"not an origin line without its blanks", {"* Origin: X"}, "q", {"* Origin: X", "", "--- q"}},
  };
  for (const Case& c : cases) {
    Message m;
    m.Text = c.text;
    m.SetTearLine(c.tear);
    EXPECT_THAT(m.Text, ElementsAreArray(c.want)) << c.what;
  }
}

// The origin line is " * Origin: ", the text, then the full address with its domain in
// parentheses. Only the text is cut, so that the whole line stays at most 79 characters. With " *
// Origin: " at 11 and " (1:23/456.7)" at 13 characters, the text keeps 79 - 24 = 55 characters,
// Cyrillic counted as one each.
TEST(Message, OriginLine) {
  struct Case {
    const char* what;
    const char* from;
    std::string origin;
    std::string want;
  };
  const std::string hundred(100, 'o');
  const Case cases[] = {
      {"short", "1:23/456.7", "RSS Robot", " * Origin: RSS Robot (1:23/456.7)"},
      {"domain shown", "1:23/456@fidonet", "X", " * Origin: X (1:23/456@fidonet)"},
      {"long text cut to 79", "1:23/456.7", hundred, " * Origin: " + std::string(55, 'o') + " (1:23/456.7)"},
      {"exactly 79 kept", "1:23/456.7", std::string(55, 'o'), " * Origin: " + std::string(55, 'o') + " (1:23/456.7)"},
      {"80 cut", "1:23/456.7", std::string(56, 'o'), " * Origin: " + std::string(55, 'o') + " (1:23/456.7)"},
      {"cyrillic counted in characters", "1:23/456.7", "Ж" + std::string(60, 'x') + "Ю",
       " * Origin: Ж" + std::string(54, 'x') + " (1:23/456.7)"},
      {"empty", "1:2/3", "", " * Origin:  (1:2/3)"},
  };
  for (const Case& c : cases) {
    Message m = from(c.from);
    m.SetOrigin(c.origin);
    ASSERT_EQ(m.Text.size(), 1u);
    EXPECT_EQ(m.Text[0], c.want) << c.what;
    EXPECT_LE(base::utf8::count(m.Text[0]), 79u) << c.what;
  }
  // Each call appends a new origin line rather than replacing the old one.
  Message twice = from("1:2/3");
  twice.SetOrigin("a");
  twice.SetOrigin("b");
  EXPECT_THAT(twice.Text, ElementsAre(" * Origin: a (1:2/3)", " * Origin: b (1:2/3)"));
}

// Zone, point and domain are all dropped, leaving net/node. Only PATH carries the 0x01 kludge
// marker.
TEST(Message, SeenbyAndPathCarryNetAndNodeOnly) {
  Message m = from("1:23/456.7@fidonet");
  m.AppendSeenbyAndPath();
  EXPECT_THAT(m.Text, ElementsAre("SEEN-BY: 23/456", "\x01PATH: 23/456"));
}

// The tear line is set before any origin exists, so it is appended after a blank line. The origin,
// SEEN-BY and PATH lines then follow in call order, and the header names come out in the order
// they were set.
TEST(Message, ComposedBodyEndsInOrder) {
  Message m = from("1:23/456.7");
  m.Datetime = base::fromCivil(2024, 3, 5, 14, 7, 9, 0, 3 * 3600, "MSK");
  m.Text = {"First line", "", "https://example.com/a"};
  m.GenMsgIdFromString("guid");
  m.SetPid("quorvane", "v0.3", "");
  ASSERT_TRUE(m.SetCharset("CP866"));
  m.SetTzutc();
  m.SetTearLine("quorvane");
  m.SetOrigin("RSS Robot");
  m.AppendSeenbyAndPath();
  EXPECT_THAT(m.Text, ElementsAre("First line", "", "https://example.com/a", "", "--- quorvane",
                                  " * Origin: RSS Robot (1:23/456.7)", "SEEN-BY: 23/456", "\x01PATH: 23/456"));
  std::vector<std::string> names;
  for (const auto& [k, v] : m.Headers) names.push_back(k);
  EXPECT_THAT(names, ElementsAre("MSGID", "PID", "CHRS", "TZUTC"));
}

}  // namespace
}  // namespace ftn
