/*
 * Checks the configuration reader and its validator through their public calls. decodeConfig turns
 * YAML text into a config value and reports type mismatches together with their line numbers. It
 * records unknown keys instead of failing on them. validate() then checks required settings,
 * paths, addresses and enumerated values, and fills each feed's derived fields from its own keys
 * or from the top-level ones. With a vector it also collects every broken rule. Most tests decode
 * first and validate second, and they read derived fields only after validate; TempDir supplies
 * real directories for the path checks.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string_view>
#include <vector>

#include "app/config/config.h"
#include "tests/support/files.h"

namespace {

using qvtest::TempDir;

// String fields keep a scalar's text exactly as written, so 007, yes, a date and 1.50 are not
// turned into numbers, booleans or dates. A null (~) or an empty value gives "". Integer fields
// accept hex, so 0x10 reads as 16. Unknown keys and keys in the wrong case, such as Feeds and URL,
// are skipped without making the decode fail.
TEST(ConfigRead, ScalarsAreTextAsWritten) {
  auto c = app::decodeConfig(R"(
from_name: 007
pkt_password: 0123456789
to_name: yes
tearline: 2024-01-02
origin: 1.50
logfile: ~
inbound_dir:
pkt_max_messages: 0x10
unknown_key: [1, 2]
Feeds: ignored
feeds:
  - url: http://a
    URL: ignored
    shorten_url_longer: -3
    regexp_replaces: [["a", ""], [~, "b"]]
  - url: http://b
    url: http://c
replaces:
  - [x, y]
)");
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->FromName, "007");
  EXPECT_EQ(c->PktPassword, "0123456789");
  EXPECT_EQ(c->ToName, "yes");
  EXPECT_EQ(c->Tearline, "2024-01-02");
  EXPECT_EQ(c->Origin, "1.50");
  EXPECT_EQ(c->Logfile, "");
  EXPECT_EQ(c->InboundDir, "");
  EXPECT_EQ(c->PktMaxMessages, 16);
  ASSERT_EQ(c->Feeds.size(), 2u);
  EXPECT_EQ(c->Feeds[0].Url, "http://a");
  // A negative integer decodes without complaint, because decoding does no range checks.
  EXPECT_EQ(c->Feeds[0].ShortenUrlLonger, -3);
  ASSERT_EQ(c->Feeds[0].RegexpReplaces.size(), 2u);
  // A null inside a regexp_replaces pair reads as an empty string, the same as ~ at the top level.
  EXPECT_EQ(c->Feeds[0].RegexpReplaces[1][0], "");
  EXPECT_EQ(c->Feeds[0].RegexpReplaces[1][1], "b");
  EXPECT_EQ(c->Feeds[1].Url, "http://c");  // the last duplicate wins
  ASSERT_EQ(c->Replaces.size(), 1u);
}

// Empty text, text with only comments, and a bare document marker all decode to a default config
// with no feeds. The missing settings are left for validate to report.
TEST(ConfigRead, EmptyAndCommentOnly) {
  for (const char* text : {"", "# nothing\n\n# here\n", "---\n"}) {
    auto c = app::decodeConfig(text);
    ASSERT_TRUE(c) << text;
    EXPECT_TRUE(c->Feeds.empty());
    EXPECT_EQ(c->FromAddr, "");
  }
}

// Decoding does not stop at the first mismatch. Each of the five nodes that do not fit their
// field's type gets its own "line N:" entry in one message: a word where an integer is expected, a
// mapping where a string is expected, a three-element pair, a sequence used as a url, and a quoted
// "5" given to an integer key.
TEST(ConfigRead, EveryMismatchListedWithLines) {
  auto c = app::decodeConfig(
      "pkt_max_messages: many\n"
      "from_name: {a: b}\n"
      "replaces:\n"
      "  - [a, b, c]\n"
      "feeds:\n"
      "  - url: [x]\n"
      "    pkt_max_messages: \"5\"\n");
  ASSERT_FALSE(c);
  const std::string& m = c.error().message();
  EXPECT_NE(m.find("line 1:"), std::string::npos) << m;
  // The offending scalar is quoted in backticks inside the message.
  EXPECT_NE(m.find("`many`"), std::string::npos) << m;
  EXPECT_NE(m.find("line 2:"), std::string::npos) << m;
  EXPECT_NE(m.find("line 4:"), std::string::npos) << m;
  EXPECT_NE(m.find("line 6:"), std::string::npos) << m;
  EXPECT_NE(m.find("line 7:"), std::string::npos) << m;
}

// Each input must come back as an error value rather than crash or hang the reader: an unclosed
// flow sequence, a top-level sequence, a bare scalar, 100000 nested brackets, arbitrary bytes,
// aliases that refer to their own anchors, and tab indentation.
TEST(ConfigRead, BrokenInputIsAnErrorNotACrash) {
  std::string deep(100000, '[');
  std::string garbage;
  // The multiplier is odd, so across 4096 indices every byte value from 0 to 255 appears,
  // including NUL and bytes that are not valid UTF-8.
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 7919) & 0xFF));
  for (const std::string& text : {std::string("feeds: [a\n"), std::string("- 1\n- 2\n"), std::string("just text"),
                                  deep, garbage, std::string("replaces: &x [*x]\nfeeds: &y [*y]\n"), std::string("\t- x\n")}) {
    auto c = app::decodeConfig(text);
    // Only the first 40 characters are printed, so the deep and garbage inputs keep a failure
    // report short.
    EXPECT_FALSE(c) << text.substr(0, 40);
  }
}

// newConfig names the file in both kinds of error. A missing file gives "open <path>: " followed
// by the system's reason, and a syntax error is prefixed with the quoted path.
TEST(ConfigRead, NewConfigNamesTheFile) {
  TempDir d;
  auto missing = app::newConfig(d.path() + "/none.yaml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + d.path() + "/none.yaml: No such file or directory");
  std::string p = d.write("bad.yaml", "replaces: [[a, b, c]]\n");
  auto bad = app::newConfig(p);
  ASSERT_FALSE(bad);
  // rfind from position 0 can only match at the start of the string, so this is a prefix test on
  // the message.
  EXPECT_EQ(bad.error().message().rfind("bad config syntax in file \"" + p + "\": yaml: ", 0), 0u)
      << bad.error().message();
  // The syntax error keeps the decoder's error as its cause instead of flattening it into text
  // alone.
  ASSERT_NE(bad.error().cause(), nullptr);
}

// A table row for the Messages test; name is printed with every failing expectation so the failing
// row can be found.
struct ValidateCase {
  const char* name;
  std::string yaml;  // "$D" stands for the temporary directory
  std::string want;  // "" for success
};

// Replaces every "$D" with dir. The search restarts from the beginning after each replacement, and
// the result is returned by value.
std::string subst(std::string s, const std::string& dir) {
  for (std::size_t p; (p = s.find("$D")) != std::string::npos;) s.replace(p, 2, dir);
  return s;
}

TEST(ConfigValidate, Messages) {
  TempDir d;
  // The smallest valid top level: an address and an existing inbound directory, which is the
  // temporary directory itself. With it, the feed checks are reached.
  const std::string head = "from_addr: 1:23/456.7\ninbound_dir: $D\n";
  const std::string feedA = "  - url: http://a\n    timestamp_file: $D/a.ts\n";
  const std::string feedB = "  - url: http://b\n    timestamp_file: $D/b.ts\n";
  // Builds a complete feed that has an echo, so that rows using it differ only in their url and
  // timestamp file.
  auto feedTs = [](const std::string& url, const std::string& ts) {
    return "  - url: " + url + "\n    timestamp_file: " + ts + "\n    echo: A\n";
  };
  // The address pattern's text, quoted, as it appears verbatim at the end of each "did not match
  // the pattern" message.
  const std::string pat = R"("^(\\d{1,4}):(\\d{1,5})/(\\d{1,5})[.]?(\\d{1,5})?@?(\\w{1,8})?$")";
  // Each row is decoded and validated on its own, and want is the first error validate returns.
  // The rows show the order of the checks: FromAddr before InboundDir, both before the feeds, and
  // each feed's checks before the top-level addresses and enumerated values. A feed without a url
  // is named by its empty url, which leaves a double space in the message. Timestamp and output
  // files clash when they are equal after resolving ./, .., repeated slashes and symlinks; the
  // message quotes the later name.
  const ValidateCase cases[] = {
      {"empty file", "", R"("FromAddr" is not defined in the config)"},
      {"both required missing", "feeds: []\n", R"("FromAddr" is not defined in the config)"},
      {"inbound missing", "from_addr: 1:2/3\n", R"("InboundDir" is not defined in the config)"},
      {"no feeds", head, R"(list of "feeds" is empty in the config)"},
      {"empty feeds", head + "feeds: []\n", R"(list of "feeds" is empty in the config)"},
      {"no url", head + "feeds:\n  - timestamp_file: x\n", R"("Url" is not defined for  feed in the config)"},
      {"url in caps", head + "feeds:\n  - URL: http://a\n", R"("Url" is not defined for  feed in the config)"},
      {"no timestamp", head + "feeds:\n  - url: http://a\n",
       R"("TimestampFile" is not defined for http://a feed in the config)"},
      {"timestamp dir missing", head + "feeds:\n  - url: http://a\n    timestamp_file: $D/no//x/../ts\n",
       R"(directory "$D/no" for the "timestamp_file" "$D/no//x/../ts" does not exist)"},
      {"timestamp dir is a file", head + "feeds:\n  - url: http://a\n    timestamp_file: $D/file/ts\n",
       R"(directory "$D/file" for the "timestamp_file" "$D/file/ts" does not exist)"},
      {"neither echo nor file", head + "feeds:\n" + feedA, R"(either "echo" or "file" should be defined for http://a feed)"},
      {"same output file", head + "feeds:\n" + feedA + "    output_file: d.txt\n" + feedB + "    output_file: d.txt\n",
       R"(cannot use the same "d.txt" file more than once)"},
      // A digest shared by two feeds would lose entries: one feed cuts the
      // file back after a failed write, removing the other's. The names are
      // compared as the timestamp files' are.
      {"same output file by another name", head + "feeds:\n" + feedA + "    output_file: d.txt\n" + feedB +
       "    output_file: ./d.txt\n", R"(cannot use the same "./d.txt" file more than once)"},
      {"same output file through a linked directory", head + "feeds:\n" + feedA + "    output_file: $D/sub/d.txt\n" +
       feedB + "    output_file: $D/link//d.txt\n", R"(cannot use the same "$D/link//d.txt" file more than once)"},
      {"same output file through a linked file", head + "feeds:\n" + feedA + "    output_file: $D/t-link.ts\n" +
       feedB + "    output_file: $D/sub/../sub/t.ts\n",
       R"(cannot use the same "$D/sub/../sub/t.ts" file more than once)"},
      {"other output files", head + "feeds:\n" + feedA + "    output_file: $D/d.txt\n" + feedB +
       "    output_file: $D/sub/d.txt\n", ""},
      // Two feeds sharing a timestamp file would overwrite each other's time:
      // the file is compared by its resolved directory and its name.
      {"same timestamp file", head + "feeds:\n" + feedA + "    echo: A\n" + feedA + "    echo: A\n",
       R"(feeds http://a and http://a cannot use the same "timestamp_file" "$D/a.ts")"},
      {"same timestamp file, three feeds", head + "feeds:\n" + feedTs("http://a", "$D/a.ts") +
       feedTs("http://b", "$D/b.ts") + feedTs("http://c", "$D//sub/../a.ts"),
       R"(feeds http://a and http://c cannot use the same "timestamp_file" "$D//sub/../a.ts")"},
      {"same timestamp file with ./", head + "feeds:\n" + feedTs("http://a", "a.ts") + feedTs("http://b", "./a.ts"),
       R"(feeds http://a and http://b cannot use the same "timestamp_file" "./a.ts")"},
      {"same timestamp file through a linked directory", head + "feeds:\n" + feedTs("http://a", "$D/sub/a.ts") +
       feedTs("http://b", "$D/link/a.ts"),
       R"(feeds http://a and http://b cannot use the same "timestamp_file" "$D/link/a.ts")"},
      {"same timestamp file through a linked file", head + "feeds:\n" + feedTs("http://a", "$D/sub/t.ts") +
       feedTs("http://b", "$D/t-link.ts"),
       R"(feeds http://a and http://b cannot use the same "timestamp_file" "$D/t-link.ts")"},
      {"other timestamp files", head + "feeds:\n" + feedTs("http://a", "$D/a.ts") + feedTs("http://b", "$D/sub/a.ts") +
       feedTs("http://c", "a.ts") + feedTs("http://d", "$D/a.ts.old"), ""},
      {"timestamp without slash", head + "feeds:\n  - url: http://a\n    timestamp_file: a.ts\n    echo: A\n", ""},
      {"echo of 60", head + "feeds:\n" + feedA + "    echo: " + std::string(60, 'E') + "\n", ""},
      {"echo of 61", head + "feeds:\n" + feedA + "    echo: " + std::string(61, 'E') + "\n",
       "\"Echo\" name \"" + std::string(61, 'E') + "\" can't be longer than 60 characters or include non-valid ASCII"},
      {"echo with blank", head + "feeds:\n" + feedA + "    echo: \"A B\"\n",
       R"("Echo" name "A B" can't be longer than 60 characters or include non-valid ASCII)"},
      {"echo non-ascii", head + "feeds:\n" + feedA + "    echo: ЭХО\n",
       R"("Echo" name "ЭХО" can't be longer than 60 characters or include non-valid ASCII)"},
      {"bad regexp in second pair", head + "feeds:\n" + feedA + "    echo: A\n    regexp_replaces: [[\"a+\", \"b\"], [\"(x\", \"\"]]\n",
       R"(bad "regexp_replaces" [["a+" "b"] ["(x" ""]] for http://a feed: error parsing regexp: missing ): (x)"},
      {"bad feed address", head + "feeds:\n" + feedA + "    echo: A\n    from_addr: 1:2\n",
       R"(error parsing "from_addr" "1:2" for http://a feed : FTN address "1:2" did not match the pattern )" + pat},
      {"feeds before own address", "from_addr: bad\ninbound_dir: $D\nfeeds:\n" + feedA,
       R"(either "echo" or "file" should be defined for http://a feed)"},
      {"bad own address", "from_addr: 1:99999/1\ninbound_dir: $D\nfeeds:\n" + feedA + "    echo: A\n",
       R"(error parsing "from_addr" "1:99999/1": FTN address "1:99999/1": cannot parse network number: parsing "99999": value out of range)"},
      {"bad to address", head + "to_addr: x\nfeeds:\n" + feedA + "    echo: A\n",
       R"(error parsing "to_addr" "x": FTN address "x" did not match the pattern )" + pat},
      {"inbound missing dir", "from_addr: 1:2/3\ninbound_dir: $D/nope\nfeeds:\n" + feedA + "    echo: A\n",
       R"(inbound directory "$D/nope" does not exist or is not a directory)"},
      {"charsets by name in any case", head + "charset: latin-1\nfeeds:\n" + feedA + "    echo: A\n    charset: Utf-8\n", ""},
      {"unknown feed charset", head + "feeds:\n" + feedA + "    echo: A\n    charset: KOI8-U\n",
       R"(unsupported "charset" "KOI8-U" for http://a feed: use one of CP866, CP437, CP850, CP1251, KOI8-R, LATIN-1, UTF-8)"},
      {"unknown charset", head + "charset: ascii\nfeeds:\n" + feedA + "    echo: A\n",
       R"(unsupported "charset" "ascii": use one of CP866, CP437, CP850, CP1251, KOI8-R, LATIN-1, UTF-8)"},
      {"body sources", head + "body: content\nfeeds:\n" + feedA + "    echo: A\n    body: description\n", ""},
      {"unknown feed body", head + "feeds:\n" + feedA + "    echo: A\n    body: full\n",
       R"(unsupported "body" "full" for http://a feed: use one of description, content)"},
      {"unknown body", head + "body: Content\nfeeds:\n" + feedA + "    echo: A\n",
       R"(unsupported "body" "Content": use one of description, content)"},
      {"undated values", head + "undated: refuse\nfeeds:\n" + feedA + "    echo: A\n    undated: first_seen\n", ""},
      {"unknown feed undated", head + "feeds:\n" + feedA + "    echo: A\n    undated: first-seen\n",
       R"(unsupported "undated" "first-seen" for http://a feed: use one of refuse, first_seen)"},
      {"unknown undated", head + "undated: skip\nfeeds:\n" + feedA + "    echo: A\n",
       R"(unsupported "undated" "skip": use one of refuse, first_seen)"},
      {"soft_cr values", head + "soft_cr: latin_h\nfeeds:\n" + feedA + "    echo: A\n    soft_cr: keep\n", ""},
      {"unknown feed soft_cr", head + "feeds:\n" + feedA + "    echo: A\n    soft_cr: Latin_H\n",
       R"(unsupported "soft_cr" "Latin_H" for http://a feed: use one of keep, latin_h)"},
      {"unknown soft_cr", head + "soft_cr: h\nfeeds:\n" + feedA + "    echo: A\n",
       R"(unsupported "soft_cr" "h": use one of keep, latin_h)"},
      {"layouts and widths", head + "layout: tidy\nwrap: 79\nfeeds:\n" + feedA + "    echo: A\n    layout: classic\n    wrap: 0\n", ""},
      {"unknown feed layout", head + "feeds:\n" + feedA + "    echo: A\n    layout: neat\n",
       R"(unsupported "layout" "neat" for http://a feed: use one of classic, tidy)"},
      {"unknown layout", head + "layout: Tidy\nfeeds:\n" + feedA + "    echo: A\n",
       R"(unsupported "layout" "Tidy": use one of classic, tidy)"},
      {"feed wrap too narrow", head + "feeds:\n" + feedA + "    echo: A\n    wrap: 5\n",
       R"("wrap" 5 for http://a feed: use 0 (no wrapping) or a width from 20 to 1000)"},
      {"negative wrap", head + "wrap: -79\nfeeds:\n" + feedA + "    echo: A\n",
       R"("wrap" -79: use 0 (no wrapping) or a width from 20 to 1000)"},
      {"negative parallel feeds", head + "max_parallel_feeds: -1\nfeeds:\n" + feedA + "    echo: A\n",
       R"("max_parallel_feeds" -1 can't be negative)"},
      {"negative feed size", head + "max_feed_size: -5\nfeeds:\n" + feedA + "    echo: A\n",
       R"("max_feed_size" -5 can't be negative)"},
      {"negative feed size of a feed", head + "feeds:\n" + feedA + "    echo: A\n    max_feed_size: -1\n",
       R"("max_feed_size" -1 for http://a feed can't be negative)"},
      {"user agents", head + "user_agent: 'Node/1 (+mailto:a@b)'\nfeeds:\n" + feedA + "    echo: A\n    user_agent: X\n",
       ""},
      {"control character in the user agent", head + "user_agent: \"a\\nb\"\nfeeds:\n" + feedA + "    echo: A\n",
       R"("user_agent" "a\nb" can't hold control characters)"},
      {"control character in a feed's user agent",
       head + "feeds:\n" + feedA + "    echo: A\n    user_agent: \"a\\rb\"\n",
       R"("user_agent" "a\rb" for http://a feed can't hold control characters)"},
      {"new items of a feed", head + "feeds:\n" + feedA + "    echo: A\n    new_items: Unseen\n",
       R"(unsupported "new_items" "Unseen" for http://a feed: use one of newer, unseen)"},
      {"new items", head + "new_items: all\nfeeds:\n" + feedA + "    echo: A\n",
       R"(unsupported "new_items" "all": use one of newer, unseen)"},
      {"negative cap", head + "max_items_per_run: -1\nfeeds:\n" + feedA + "    echo: A\n",
       R"("max_items_per_run" -1 can't be negative)"},
      {"negative cap of a feed", head + "feeds:\n" + feedA + "    echo: A\n    max_items_per_run: -3\n",
       R"("max_items_per_run" -3 for http://a feed can't be negative)"},
  };
  // The fixtures that the rows' paths point at are created before the loop. "file" is a plain file
  // standing where a directory is expected, and link is a directory symlink to sub.
  std::ofstream(d.path() + "/file") << "x";
  ASSERT_EQ(mkdir((d.path() + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink((d.path() + "/sub").c_str(), (d.path() + "/link").c_str()), 0);
  // The target must exist so that the linked-file rows can resolve t-link.ts to it.
  std::ofstream(d.path() + "/sub/t.ts") << "Mon, 05 Jan 2026 00:00:00 +0000\n";
  // The relative target is resolved from the link's own directory, so t-link.ts leads to
  // $D/sub/t.ts.
  ASSERT_EQ(symlink("sub/t.ts", (d.path() + "/t-link.ts").c_str()), 0);
  for (const auto& c : cases) {
    // Every row's YAML is syntactically valid, so a decode failure here is itself a test failure.
    // Only validate is expected to fail.
    auto cfg = app::decodeConfig(subst(c.yaml, d.path()));
    ASSERT_TRUE(cfg) << c.name << ": " << cfg.error().message();
    // Charset names match in any case, while body, layout, undated, soft_cr and new_items values
    // must match exactly. An echo is refused if it is over 60 characters, contains a blank or is
    // not ASCII. wrap must be 0 or lie between 20 and 1000.
    auto st = cfg->validate();
    if (c.want.empty()) {
      EXPECT_TRUE(st) << c.name << ": " << st.error().message();
    } else {
      ASSERT_FALSE(st) << c.name;
      // Expected messages also go through subst, so they contain the real temporary path.
      EXPECT_EQ(st.error().message(), subst(c.want, d.path())) << c.name;
    }
  }
}

// validate fills empty message fields with defaults and derives the addresses, the compiled
// replacements and the per-feed fallbacks. The fields it writes are read back here.
TEST(ConfigValidate, DefaultsAndDerivedFields) {
  TempDir d;
  auto cfg = app::decodeConfig(subst(
      "from_addr: 1:234/56.7@net\ninbound_dir: $D\npkt_password: \"12345678\"\nfrom_name:\n"
      "replaces: [[a, b]]\nfeeds:\n  - url: u\n    timestamp_file: ts\n    echo: E\n"
      "    from_addr: 0:0/0\n    regexp_replaces: [[x, y]]\n",
      d.path()));
  ASSERT_TRUE(cfg);
  // The derived fields below are only set after this call.
  ASSERT_TRUE(cfg->validate());
  EXPECT_EQ(cfg->FromName, "RSS Robot");
  EXPECT_EQ(cfg->ToName, "All");
  EXPECT_EQ(cfg->Tearline, "quorvane");
  EXPECT_EQ(cfg->Origin, "RSS Robot");
  // A password of exactly 8 characters is kept unchanged; compare the 10-character one that gets
  // cut further down.
  EXPECT_EQ(cfg->PktPassword, "12345678");
  // With no to_addr, the destination comes from the own address 1:234/56.7@net. The point .7 is
  // dropped, and zone 1, net 234, node 56 and domain net are kept, giving 1:234/56@net.
  EXPECT_EQ(cfg->toFtn.String(), "1:234/56@net");
  EXPECT_EQ(cfg->fromFtn.String(), "1:234/56.7@net");
  // A feed's message fields fall back on the top-level ones; a zero address is none.
  EXPECT_EQ(cfg->Feeds[0].fromFtn.String(), "1:234/56.7@net");
  EXPECT_EQ(cfg->Feeds[0].fromName, "RSS Robot");
  EXPECT_EQ(cfg->Feeds[0].toName, "All");
  EXPECT_EQ(cfg->Feeds[0].tearline, "quorvane");
  EXPECT_EQ(cfg->Feeds[0].origin, "RSS Robot");
  ASSERT_EQ(cfg->Feeds[0].replaces.size(), 1u);
  // The feed's regexp_replaces pair [x, y] is stored with its replacement y in s.
  EXPECT_EQ(cfg->Feeds[0].replaces[0].s, "y");
  ASSERT_NE(cfg->replacer, nullptr);
  // The top-level pair [a, b] replaces every a, so aXa becomes bXb.
  EXPECT_EQ(cfg->replacer->apply("aXa"), "bXb");
  EXPECT_EQ(cfg->Feeds[0].charmap, ftn::Charmap::CP866);
  EXPECT_FALSE(cfg->Feeds[0].transliterate);
  EXPECT_EQ(cfg->Feeds[0].body, feeds::BodySource::kDescription);
  // Only a lower bound of 16 is checked for the default number of parallel feeds.
  EXPECT_GE(cfg->MaxParallelFeeds, 16);
  // The default size limit is 64 × 1024 × 1024 = 67108864 bytes, and a feed without its own limit
  // inherits it.
  EXPECT_EQ(cfg->MaxFeedSize, 64 * 1024 * 1024);
  EXPECT_EQ(cfg->Feeds[0].MaxFeedSize, 64 * 1024 * 1024);
}

// A feed without its own charset, transliterate or body takes the top-level value, and a feed that
// sets them keeps its own. The charset name latin-1 maps to LATIN1, and False is accepted as a
// boolean.
TEST(ConfigValidate, CharsetTransliterationAndBodyFallBackOnTheTopLevel) {
  TempDir d;
  auto cfg = app::decodeConfig(subst(
      "from_addr: 1:2/3\ninbound_dir: $D\ncharset: CP1251\ntransliterate: true\nbody: content\nfeeds:\n"
      "  - {url: a, timestamp_file: a.ts, echo: A}\n"
      "  - {url: b, timestamp_file: b.ts, echo: B, charset: latin-1, transliterate: False, body: description}\n",
      d.path()));
  ASSERT_TRUE(cfg) << cfg.error().message();
  ASSERT_TRUE(cfg->validate());
  EXPECT_EQ(cfg->Feeds[0].charmap, ftn::Charmap::CP1251);
  EXPECT_TRUE(cfg->Feeds[0].transliterate);
  EXPECT_EQ(cfg->Feeds[0].body, feeds::BodySource::kContent);
  EXPECT_EQ(cfg->Feeds[1].charmap, ftn::Charmap::LATIN1);
  EXPECT_FALSE(cfg->Feeds[1].transliterate);
  EXPECT_EQ(cfg->Feeds[1].body, feeds::BodySource::kDescription);

  auto bad = app::decodeConfig("transliterate: yes please\nfeeds:\n  - transliterate: [x]\n");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("line 1: cannot unmarshal !!str `yes please` into bool"), std::string::npos)
      << bad.error().message();
  EXPECT_NE(bad.error().message().find("line 3: cannot unmarshal !!seq into bool"), std::string::npos)
      << bad.error().message();
}

// The feed's undated setting wins when it is given. An absent feed value falls back to the top
// level, and with neither given the result is refuse, so undatedFirstSeen is false.
TEST(ConfigValidate, UndatedFallsBackOnTheTopLevel) {
  TempDir d;
  struct Case {
    const char* top;
    const char* feed;
    bool firstSeen;
  } cases[] = {
      {"", "", false},
      {"undated: first_seen\n", "", true},
      {"undated: first_seen\n", ", undated: refuse", false},
      {"undated: refuse\n", ", undated: first_seen", true},
      {"", ", undated: first_seen", true},
  };
  for (const auto& c : cases) {
    auto cfg = app::decodeConfig(subst(std::string("from_addr: 1:2/3\ninbound_dir: $D\n") + c.top +
                                           "feeds:\n  - {url: a, timestamp_file: a.ts, echo: A" + c.feed + "}\n",
                                       d.path()));
    ASSERT_TRUE(cfg) << cfg.error().message();
    ASSERT_TRUE(cfg->validate());
    EXPECT_EQ(cfg->Feeds[0].undatedFirstSeen, c.firstSeen) << c.top << c.feed;
  }
}

// Same fallback rule for soft_cr: the feed value wins, then the top-level value, and Keep applies
// when neither is set.
TEST(ConfigValidate, SoftCrFallsBackOnTheTopLevel) {
  TempDir d;
  struct Case {
    const char* top;
    const char* feed;
    ftn::SoftCr want;
  } cases[] = {
      {"", "", ftn::SoftCr::Keep},
      {"soft_cr: latin_h\n", "", ftn::SoftCr::LatinH},
      {"soft_cr: latin_h\n", ", soft_cr: keep", ftn::SoftCr::Keep},
      {"soft_cr: keep\n", ", soft_cr: latin_h", ftn::SoftCr::LatinH},
  };
  for (const auto& c : cases) {
    auto cfg = app::decodeConfig(subst(std::string("from_addr: 1:2/3\ninbound_dir: $D\n") + c.top +
                                           "feeds:\n  - {url: a, timestamp_file: a.ts, echo: A" + c.feed + "}\n",
                                       d.path()));
    ASSERT_TRUE(cfg) << cfg.error().message();
    ASSERT_TRUE(cfg->validate());
    EXPECT_EQ(cfg->Feeds[0].softCr, c.want) << c.top << c.feed;
  }
}

// conditional_get, user_agent and resolve_links are inherited by a feed that does not set them.
TEST(ConfigValidate, FetchKeysFallBackOnTheTopLevel) {
  TempDir d;
  auto cfg = app::decodeConfig(subst(
      "from_addr: 1:2/3\ninbound_dir: $D\nconditional_get: true\nuser_agent: Top/1\nresolve_links: true\nfeeds:\n"
      "  - url: a\n    timestamp_file: a.ts\n    echo: E\n"
      "  - url: b\n    timestamp_file: b.ts\n    echo: E\n    conditional_get: false\n    user_agent: B/2\n"
      "    resolve_links: false\n",
      d.path()));
  ASSERT_TRUE(cfg) << cfg.error().message();
  ASSERT_TRUE(cfg->validate());
  EXPECT_TRUE(cfg->Feeds[0].conditionalGet);
  EXPECT_EQ(cfg->Feeds[0].userAgent, "Top/1");
  EXPECT_TRUE(cfg->Feeds[0].resolveLinks);
  // The feed's explicit false overrides the top-level true, so the feed key must tell an absent
  // value apart from false.
  EXPECT_FALSE(cfg->Feeds[1].conditionalGet);
  EXPECT_EQ(cfg->Feeds[1].userAgent, "B/2");
  EXPECT_FALSE(cfg->Feeds[1].resolveLinks);

  // Without top-level fetch keys the defaults are false and an empty agent, and a feed can still
  // turn resolve_links on by itself.
  auto plain = app::decodeConfig(subst("from_addr: 1:2/3\ninbound_dir: $D\nfeeds:\n"
                                       "  - url: a\n    timestamp_file: a.ts\n    echo: E\n    resolve_links: true\n",
                                       d.path()));
  ASSERT_TRUE(plain && plain->validate());
  EXPECT_FALSE(plain->Feeds[0].conditionalGet);
  EXPECT_EQ(plain->Feeds[0].userAgent, "");
  EXPECT_TRUE(plain->Feeds[0].resolveLinks);
}

// new_items follows the usual fallback. For max_items_per_run, a feed value of 0 counts as unset:
// in the last row the feed's 0 falls back to the top-level 7, while the feed's 5 wins over 50.
TEST(ConfigValidate, NewItemsAndTheCapFallBackOnTheTopLevel) {
  TempDir d;
  struct Case {
    const char* top;
    const char* feed;
    bool unseen;
    std::int64_t cap;
  } cases[] = {
      {"", "", false, 0},
      {"new_items: unseen\nmax_items_per_run: 50\n", "", true, 50},
      {"new_items: unseen\nmax_items_per_run: 50\n", ", new_items: newer, max_items_per_run: 5", false, 5},
      {"new_items: newer\n", ", new_items: unseen", true, 0},
      {"max_items_per_run: 7\n", ", max_items_per_run: 0", false, 7},
  };
  for (const auto& c : cases) {
    auto cfg = app::decodeConfig(subst(std::string("from_addr: 1:2/3\ninbound_dir: $D\n") + c.top +
                                           "feeds:\n  - {url: a, timestamp_file: a.ts, echo: A" + c.feed + "}\n",
                                       d.path()));
    ASSERT_TRUE(cfg) << cfg.error().message();
    ASSERT_TRUE(cfg->validate());
    EXPECT_EQ(cfg->Feeds[0].newItemsUnseen, c.unseen) << c.top << c.feed;
    EXPECT_EQ(cfg->Feeds[0].maxItemsPerRun, c.cap) << c.top << c.feed;
    // No warnings are recorded, so both keys are known at both levels.
    EXPECT_TRUE(cfg->unknownKeys.empty());
  }
}

// A feed's layout and wrap override the top level. Unlike max_items_per_run, a feed's wrap 0 stays
// 0 (third row) instead of falling back to 79. A feed that sets no wrap inherits one, as 100 does
// in the last row.
TEST(ConfigValidate, LayoutAndWrapFallBackOnTheTopLevel) {
  TempDir d;
  struct Case {
    const char* top;
    const char* feed;
    bool tidy;
    std::int64_t wrap;
  } cases[] = {
      {"", "", false, 0},
      {"layout: tidy\nwrap: 79\n", "", true, 79},
      {"layout: tidy\nwrap: 79\n", ", layout: classic, wrap: 0", false, 0},
      {"layout: classic\n", ", layout: tidy, wrap: 72", true, 72},
      {"wrap: 100\n", ", layout: tidy", true, 100},
  };
  for (const auto& c : cases) {
    auto cfg = app::decodeConfig(subst(std::string("from_addr: 1:2/3\ninbound_dir: $D\n") + c.top +
                                           "feeds:\n  - {url: a, timestamp_file: a.ts, echo: A" + c.feed + "}\n",
                                       d.path()));
    ASSERT_TRUE(cfg) << cfg.error().message();
    ASSERT_TRUE(cfg->validate());
    EXPECT_EQ(cfg->Feeds[0].tidy, c.tidy) << c.top << c.feed;
    EXPECT_EQ(cfg->Feeds[0].wrap, c.wrap) << c.top << c.feed;
  }
}

// MaxParallelFeeds is read as given. A feed without max_feed_size inherits the top-level 1000, and
// the hex 0x100000 is 1048576.
TEST(ConfigValidate, RunBoundsFallBackOnTheTopLevel) {
  TempDir d;
  auto cfg = app::decodeConfig(subst(
      "from_addr: 1:2/3\ninbound_dir: $D\nmax_parallel_feeds: 3\nmax_feed_size: 1000\nfeeds:\n"
      "  - url: a\n    timestamp_file: a.ts\n    echo: E\n"
      "  - url: b\n    timestamp_file: b.ts\n    echo: E\n    max_feed_size: 0x100000\n",
      d.path()));
  ASSERT_TRUE(cfg) << cfg.error().message();
  ASSERT_TRUE(cfg->validate());
  EXPECT_EQ(cfg->MaxParallelFeeds, 3);
  EXPECT_EQ(cfg->Feeds[0].MaxFeedSize, 1000);
  EXPECT_EQ(cfg->Feeds[1].MaxFeedSize, 0x100000);
}

// A password longer than 8 characters is cut to its first 8, so the 10-character value becomes
// secret-p. A warning naming only the key goes to stderr.
TEST(ConfigValidate, LongPasswordIsCutWithAWarning) {
  TempDir d;
  auto cfg = app::decodeConfig(subst(
      "from_addr: 1:2/3\ninbound_dir: $D\npkt_password: secret-pw9\nfeeds:\n  - url: u\n    timestamp_file: ts\n"
      "    echo: E\n",
      d.path()));
  ASSERT_TRUE(cfg);
  // Capturing must start before validate, because the warning is written during that call.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(cfg->validate());
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cfg->PktPassword, "secret-p");
  EXPECT_NE(log.find("\"Pkt_password\" is too long, truncated to 8 characters\n"), std::string::npos) << log;
  // No part of the value may appear in the log, not even its first characters.
  EXPECT_EQ(log.find("secret"), std::string::npos) << "the password must never be logged";
}

// For --check: every broken rule, in the run's order; the first is the one a
// run stops at. A missing setting is reported once, not again as a parse
// error of its empty value.
TEST(ConfigValidate, EveryBrokenRuleWhenAsked) {
  TempDir d;
  // There is no from_addr and no inbound_dir, and every feed breaks something different, so each
  // kind of rule appears once in the collected list.
  const std::string yaml = subst(
      "to_addr: nonsense\ncharset: EBCDIC\nfeeds:\n"
      "  - url: http://a\n    timestamp_file: $D/no/a.ts\n    echo: A B\n    from_addr: x\n"
      "  - timestamp_file: $D/b.ts\n    body: all\n"
      "  - url: http://c\n    timestamp_file: $D/c.ts\n    echo: C\n    regexp_replaces: [['(', ''], ['[', '']]\n",
      d.path());
  // The list shows the top-level required settings first, then each feed in order. The url-less
  // second feed is still checked under its empty name. The top-level to_addr and charset come
  // last. Only the first failing pattern of a regexp_replaces list is reported, and the absent
  // FromAddr is not reported again as an address error.
  const std::vector<std::string> wants = {
      R"("FromAddr" is not defined in the config)",
      R"("InboundDir" is not defined in the config)",
      subst(R"(directory "$D/no" for the "timestamp_file" "$D/no/a.ts" does not exist)", d.path()),
      R"("Echo" name "A B" can't be longer than 60 characters or include non-valid ASCII)",
      R"(error parsing "from_addr" "x" for http://a feed : FTN address "x" did not match the pattern )"
      R"("^(\\d{1,4}):(\\d{1,5})/(\\d{1,5})[.]?(\\d{1,5})?@?(\\w{1,8})?$")",
      R"("Url" is not defined for  feed in the config)",
      R"(either "echo" or "file" should be defined for  feed)",
      R"(unsupported "body" "all" for  feed: use one of description, content)",
      R"(bad "regexp_replaces" [["(" ""] ["[" ""]] for http://c feed: error parsing regexp: missing ): ()",
      R"(error parsing "to_addr" "nonsense": FTN address "nonsense" did not match the pattern )"
      R"("^(\\d{1,4}):(\\d{1,5})/(\\d{1,5})[.]?(\\d{1,5})?@?(\\w{1,8})?$")",
      R"(unsupported "charset" "EBCDIC": use one of CP866, CP437, CP850, CP1251, KOI8-R, LATIN-1, UTF-8)",
  };
  auto every = app::decodeConfig(yaml);
  ASSERT_TRUE(every) << every.error().message();
  std::vector<base::Error> broken;
  // With a vector, every broken rule is collected, and the returned status still carries the first
  // one.
  auto st = every->validate(&broken);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), wants[0]);
  std::vector<std::string> got;
  for (const base::Error& e : broken) got.push_back(e.message());
  EXPECT_EQ(got, wants);

  // A fresh decode is used because validate writes derived fields into the config it checks.
  auto first = app::decodeConfig(yaml);
  ASSERT_TRUE(first);
  // Without the vector, validate returns the same first error that the collected list begins with.
  st = first->validate();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), wants[0]);
}

// Unknown keys are warned of during validate, with their line number and the closest known key at
// the same level when one is close enough. The wrongly cased Echo does not override echo.
// inbound_dir, which belongs to the top level, is not suggested inside a feed. The misspelled
// password key's value is never shown.
TEST(ConfigValidate, UnknownKeysAreWarnedWithTheNearestKnownKey) {
  TempDir d;
  auto cfg = app::decodeConfig(subst(
      "from_addr: 1:2/3\ninbound_dir: $D\npkt_pasword: secret\nURL: x\nfeeds:\n  - url: u\n    timestamp: ts\n"
      "    timestamp_file: ts\n    echo: E\n    Echo: F\n    inbound_dir: q\n    something_else: 1\n    " +
          std::string(1000, 'k') + ": 1\n",
      d.path()));
  ASSERT_TRUE(cfg) << cfg.error().message();
  EXPECT_EQ(cfg->Feeds[0].Echo, "E");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(cfg->validate());
  std::string log = testing::internal::GetCapturedStderr();
  const std::vector<std::string> wants = {
           "unknown key \"pkt_pasword\" on line 3 is ignored; did you mean pkt_password?\n",
           "unknown key \"URL\" on line 4 is ignored\n",  // no key of the top level is near
           "unknown key \"timestamp\" on line 7 is ignored; did you mean timestamp_file?\n",
           "unknown key \"Echo\" on line 10 is ignored; did you mean echo?\n",
           "unknown key \"inbound_dir\" on line 11 is ignored\n",
           "unknown key \"something_else\" on line 12 is ignored\n",
           // a long key is shown cut, so that the line stays short
           "unknown key \"" + std::string(64, 'k') + "...\" on line 13 is ignored\n",
       };
  for (const std::string& want : wants)
    EXPECT_NE(log.find(want), std::string::npos) << want << "\nin\n" << log;
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

// Each key of the program's table is read at its own level and is unknown
// at the other: a key given at the wrong level is warned of, not taken.
TEST(ConfigRead, EveryKeyIsReadAtItsLevelOnly) {
  // configKeys(false) lists the top-level keys and configKeys(true) lists the feed keys.
  const std::vector<std::string_view> top = app::configKeys(false), feed = app::configKeys(true);
  auto has = [](const std::vector<std::string_view>& keys, std::string_view k) {
    return std::find(keys.begin(), keys.end(), k) != keys.end();
  };
  // A quick check that the two lists really differ before the loop relies on that.
  ASSERT_TRUE(has(top, "feeds") && has(feed, "url") && !has(top, "url") && !has(feed, "feeds"));
  for (int level = 0; level < 2; ++level) {
    for (std::string_view k : level == 0 ? top : feed) {
      const std::string key(k);
      // A key without a value is read as its field's empty value, whatever
      // its type.
      auto atTop = app::decodeConfig(key + ":\n");
      auto inFeed = app::decodeConfig("feeds:\n  - " + key + ":\n");
      ASSERT_TRUE(atTop.has_value() && inFeed.has_value()) << key;
      // A key known at this level records no unknown key, and a key from the other level records
      // exactly one.
      EXPECT_EQ(atTop->unknownKeys.size(), has(top, k) ? 0u : 1u) << key << " at the top level";
      EXPECT_EQ(inFeed->unknownKeys.size(), has(feed, k) ? 0u : 1u) << key << " in a feed";
    }
  }
}

// The suggestions cover a missing letter, swapped letters, a different case, a partial word, an
// extra plural s and a separator difference. An empty result means no known key is close enough. A
// key from the other level, such as url at the top level or pkt_password in a feed, is not
// suggested.
TEST(ConfigValidate, NearestKey) {
  const struct {
    const char* key;
    bool feed;
    const char* want;
  } cases[] = {
      {"from_adr", false, "from_addr"}, {"frmo_addr", false, "from_addr"}, {"FROM_ADDR", false, "from_addr"},
      {"inbound", false, "inbound_dir"}, {"log_file", false, "logfile"},   {"feed", false, "feeds"},
      {"outputfile", true, "output_file"}, {"regex_replaces", true, "regexp_replaces"}, {"urls", true, "url"},
      {"xyz", false, ""},                {"url", false, ""},               {"pkt_password", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(app::nearestKey(c.key, c.feed), c.want) << c.key;
}

// Messages and logName hide the password in a feed's URL behind five x characters, while Url keeps
// the original for fetching. Validation fails here only because the feed has neither echo nor
// file.
TEST(ConfigValidate, MessagesNeverShowAFeedPassword) {
  TempDir d;
  auto cfg = app::decodeConfig(subst(
      "from_addr: 1:2/3\ninbound_dir: $D\nfeeds:\n  - url: https://me:pw@h/f\n    timestamp_file: ts\n", d.path()));
  ASSERT_TRUE(cfg);
  auto st = cfg->validate();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "either \"echo\" or \"file\" should be defined for https://me:xxxxx@h/f feed");
  EXPECT_EQ(cfg->Feeds[0].logName(), "https://me:xxxxx@h/f");
  EXPECT_EQ(cfg->Feeds[0].Url, "https://me:pw@h/f");
}

}  // namespace
