// Keeps the shipped documentation true to the program: the example
// configuration sets every key and passes the program's own checks, and the
// manual pages describe every key and every message that reading and checking
// a configuration, or starting the program, can give.
#include <gtest/gtest.h>

#include <algorithm>
#include <re2/re2.h>
#include <yaml-cpp/yaml.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/config/config.h"
#include "base/log.h"
#include "base/path.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = QV_SOURCE_DIR;
const std::string kBinary = QV_BINARY;

// Reads the whole file byte for byte. A file that cannot be opened yields an empty string, so
// callers that need content check for empty rather than for an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Drops leading and trailing blanks, tabs and line feeds and turns every inner run of them into
// one blank. A blank is only written just before the next other character, so "  a \n\t b  " gives
// "a b". Carriage returns are kept as ordinary characters.
std::string collapseSpace(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\n' || c == '\t') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

// Runs a shell command; returns its standard output (and standard error when
// the command redirects it) and sets *status to its exit status.
std::string run(const std::string& cmd, int* status) {
  // popen runs the command through the shell, which is why callers quote paths in single quotes
  // and may add redirections such as 2>&1.
  FILE* p = ::popen(cmd.c_str(), "r");
  // On failure *status is left as it was, so every caller sets its status variable before the
  // call.
  if (p == nullptr) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = ::pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// The page as a reader sees it, on one line: no hyphenation, no line breaks,
// every run of whitespace one blank.
std::string renderMan(const std::string& page) {
  int status = 0;
  // -rLL=5000n makes lines so long that groff never breaks a sentence, and -rHY=0 turns
  // hyphenation off. -P-cbou asks grotty for plain characters with no overstrike or underline
  // sequences. Together they let a message be found as one unbroken string; groff's own complaints
  // are discarded.
  std::string text = run("groff -man -Tascii -P-cbou -rLL=5000n -rHY=0 '" + page + "' 2>/dev/null", &status);
  EXPECT_EQ(status, 0) << "groff failed on " << page;
  return collapseSpace(text);
}

// A message template: literal text with {} where a value goes. `hole` is the
// regular expression a value may match.
std::string templateRegex(const std::string& tpl, const std::string& hole) {
  // Literal pieces are escaped with QuoteMeta and each {} becomes `hole`. With the hole X, "a.{}b"
  // gives "a\.Xb". A trailing literal after the last {} is escaped too, and a template with no {}
  // becomes its escaped self.
  std::string re;
  size_t pos = 0;
  for (;;) {
    size_t at = tpl.find("{}", pos);
    // When no further {} exists, npos takes the rest of the template; otherwise only the text up
    // to the hole is taken.
    re += RE2::QuoteMeta(tpl.substr(pos, at == std::string::npos ? std::string::npos : at - pos));
    if (at == std::string::npos) break;
    re += hole;
    // Skips the two characters of "{}" so the next search starts after this hole.
    pos = at + 2;
  }
  return re;
}

// The program's message matches the template, and the rendered page states
// the template with a placeholder of at most two words in each hole.
void expectDocumented(const std::string& message, const std::string& tpl, const std::string& page,
                      const std::string& pageText) {
  // FullMatch with a hole of (?s:.*) lets a value hold anything, line feeds included. Only the
  // literal text must agree, from the first character to the last.
  EXPECT_TRUE(RE2::FullMatch(message, RE2(templateRegex(tpl, "(?s:.*)"))))
      << "the program's message\n  " << message << "\nno longer has the documented form\n  " << tpl;
  // The template is collapsed the same way as the page text. Each hole may then be empty, one word
  // or two words, so the page may show "FILE" or "feed name" where the program prints a value.
  // PartialMatch finds the form anywhere in the rendered page.
  EXPECT_TRUE(RE2::PartialMatch(pageText, RE2(templateRegex(collapseSpace(tpl), "[^ ]*(?: [^ ]+)?"))))
      << page << " does not document the message\n  " << tpl;
}

using qvtest::TempDir;

}  // namespace

// ---------------------------------------------------------------------------
// docs/example.yaml

TEST(ExampleConfig, SetsEveryKeyAndPassesTheChecks) {
  // The example file is read exactly as shipped; a read error stops the test and prints the
  // program's own message.
  auto cfg = app::newConfig(kSource + "/docs/example.yaml");
  ASSERT_TRUE(cfg.has_value()) << cfg.error().message();
  app::config& c = *cfg;

  // A misspelt key would leave its field empty.
  for (const std::string* s : {&c.FromName, &c.FromAddr, &c.ToAddr, &c.ToName, &c.PktPassword, &c.InboundDir,
                               &c.Logfile, &c.Tearline, &c.Origin}) {
    EXPECT_FALSE(s->empty());
  }
  EXPECT_NE(c.PktMaxMessages, 0);
  EXPECT_NE(c.MaxParallelFeeds, 0);
  EXPECT_NE(c.MaxFeedSize, 0);
  EXPECT_FALSE(c.Replaces.empty());
  EXPECT_FALSE(c.Charset.empty());
  EXPECT_TRUE(c.Transliterate);
  EXPECT_FALSE(c.Body.empty());
  EXPECT_FALSE(c.Undated.empty());
  EXPECT_TRUE(c.ConditionalGet) << "the example recommends conditional requests";
  EXPECT_FALSE(c.UserAgent.empty());
  EXPECT_TRUE(c.ResolveLinks) << "the example recommends absolute links";
  EXPECT_TRUE(c.RunSummary);
  EXPECT_EQ(c.Layout, "tidy");
  EXPECT_EQ(c.Wrap, 79);
  // At least two feeds, so the example can show both a fully set feed and others that rely on the
  // global values.
  ASSERT_GE(c.Feeds.size(), 2u);
  // Starts false and is OR-ed per feed, so the check passes only if one single feed sets every
  // per-feed key. For the optional fields, has_value counts an explicit false as set.
  bool everyFeedKey = false;
  for (const app::configFeed& f : c.Feeds) {
    everyFeedKey |= !f.Url.empty() && !f.TimestampFile.empty() && !f.OutputFile.empty() && !f.Echo.empty() &&
                    !f.RegexpReplaces.empty() && f.ShortenUrlLonger != 0 && !f.FromName.empty() &&
                    !f.FromAddr.empty() && !f.ToName.empty() && !f.Tearline.empty() && !f.Origin.empty() &&
                    f.PktMaxMessages != 0 && f.MaxFeedSize != 0 && !f.Charset.empty() &&
                    f.Transliterate.has_value() && !f.Body.empty() && !f.Undated.empty() &&
                    f.ConditionalGet.has_value() && !f.UserAgent.empty() && f.ResolveLinks.has_value() &&
                    !f.Layout.empty() && f.Wrap.has_value();
  }
  EXPECT_TRUE(everyFeedKey) << "no feed of the example shows every per-feed key";
  EXPECT_FALSE(c.SoftCr.empty());
  // SoftCr must be set both globally and in at least one feed.
  EXPECT_TRUE(std::any_of(c.Feeds.begin(), c.Feeds.end(), [](const app::configFeed& f) { return !f.SoftCr.empty(); }));

  // With its directories moved to ones that exist here, the example passes.
  TempDir tmp;
  // The example names directories of an installed system; pointing them at the temporary directory
  // lets the existence checks of validate pass here.
  c.InboundDir = tmp.path();
  for (app::configFeed& f : c.Feeds) {
    // Keeps each file's base name but moves it into the temporary directory, so two feeds that
    // shared a path still share it and distinct ones stay distinct.
    f.TimestampFile = base::joinPath(tmp.path(), base::basePath(f.TimestampFile));
    // Only a feed that sets an output file gets a rewritten path, so an unset one stays empty.
    if (!f.OutputFile.empty()) f.OutputFile = base::joinPath(tmp.path(), base::basePath(f.OutputFile));
  }
  auto st = c.validate();
  EXPECT_TRUE(st.has_value()) << st.error().message();
}

namespace {

// The keys a section of the manual page describes: each ".BI key: " entry.
std::set<std::string> documentedKeys(const std::string& section) {
  // Scans for each "\n.BI " and takes the run of lowercase letters and underscores that follows,
  // but only when it ends in ": ". For example, "\n.BI from_addr: " yields from_addr. Capitals,
  // digits or a missing colon make the entry not count as a key.
  std::set<std::string> keys;
  // Searching again from at + 1 moves past the newline just found, so each entry is visited once.
  for (size_t at = section.find("\n.BI "); at != std::string::npos; at = section.find("\n.BI ", at + 1)) {
    const size_t name = at + 5;
    size_t end = name;
    while (end < section.size() && (std::islower(static_cast<unsigned char>(section[end])) || section[end] == '_'))
      ++end;
    if (end > name && section.compare(end, 2, ": ") == 0) keys.insert(section.substr(name, end - name));
  }
  return keys;
}

// Putting the program's keys in a set makes the comparison blind to order and duplicates.
std::set<std::string> programKeys(bool inFeed) {
  std::set<std::string> keys;
  for (std::string_view k : app::configKeys(inFeed)) keys.emplace(k);
  return keys;
}

}  // namespace

// The manual page describes every key the program reads, each under its
// level, and no key the program does not read; the example uses none that
// the program does not read.
TEST(ExampleConfig, EveryKeyIsInTheReference) {
  // The raw roff source is used here, not the rendered text, because the key entries are found by
  // their .BI markup.
  const std::string page = slurp(kSource + "/docs/quorvane.yaml.5");
  const size_t global = page.find("\n.SH GLOBAL KEYS\n");
  const size_t feed = page.find("\n.SH FEED KEYS\n");
  // If no section follows FEED KEYS, `after` is npos, and the substring below then runs to the end
  // of the page.
  const size_t after = page.find("\n.SH ", feed + 1);
  ASSERT_NE(global, std::string::npos);
  ASSERT_NE(feed, std::string::npos);
  const std::string globalSection = page.substr(global, feed - global);
  const std::string feedSection = page.substr(feed, after - feed);

  // Set equality fails both for a key the page lacks and for a key the page describes but the
  // program no longer reads.
  EXPECT_EQ(documentedKeys(globalSection), programKeys(false)) << "GLOBAL KEYS and the program's keys differ";
  EXPECT_EQ(documentedKeys(feedSection), programKeys(true)) << "FEED KEYS and the program's keys differ";

  auto cfg = app::newConfig(kSource + "/docs/example.yaml");
  ASSERT_TRUE(cfg.has_value()) << cfg.error().message();
  // Each unknown key the reader noted in the example adds its own failure, so all misspellings are
  // reported at once.
  for (const app::UnknownKey& k : cfg->unknownKeys) ADD_FAILURE() << "the example sets the unknown key " << k.key;
}

// The README's tables give every key the reference describes, each at its
// level, and the README points to both manual pages.
TEST(Readme, KeyTablesListEveryKeyOfTheReference) {
  const std::string page = slurp(kSource + "/docs/quorvane.yaml.5");
  const size_t global = page.find("\n.SH GLOBAL KEYS\n");
  const size_t feed = page.find("\n.SH FEED KEYS\n");
  ASSERT_NE(global, std::string::npos);
  ASSERT_NE(feed, std::string::npos);
  const size_t after = page.find("\n.SH ", feed + 1);
  // Finds the same ".BI key: " entries as documentedKeys, written as a regular expression over the
  // section.
  auto keysOf = [](const std::string& section) {
    std::set<std::string> keys;
    re2::StringPiece in(section);
    std::string key;
    while (RE2::FindAndConsume(&in, R"(\n\.BI ([a-z_]+): )", &key)) keys.insert(key);
    return keys;
  };
  const std::set<std::string> globalKeys = keysOf(page.substr(global, feed - global));
  const std::set<std::string> feedKeys = keysOf(page.substr(feed, after - feed));
  // A floor of twenty keys per level keeps a broken section search from yielding empty sets, which
  // would make every comparison below pass trivially.
  EXPECT_GE(globalKeys.size(), 20u);
  EXPECT_GE(feedKeys.size(), 20u);

  const std::string readme = slurp(kSource + "/README.md");
  // The README's two tables are found by their introducing lines. The top-level table lies between
  // these two markers.
  const size_t top = readme.find("\nTop level:\n");
  const size_t entries = readme.find("\nFeed entries:\n");
  ASSERT_NE(top, std::string::npos);
  ASSERT_NE(entries, std::string::npos);
  // The keys named in the first column of each row of a table.
  auto tableKeys = [](const std::string& text) {
    std::set<std::string> keys;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("| `", 0) != 0) continue;
      // The first cell ends at the first " |" after the row's opening pipe. Every backticked key
      // in it is taken, so a cell naming two keys adds both.
      const std::string first = line.substr(0, line.find(" |", 2));
      re2::StringPiece cell(first);
      std::string key;
      while (RE2::FindAndConsume(&cell, "`([a-z_]+)`", &key)) keys.insert(key);
    }
    return keys;
  };
  const std::set<std::string> readmeGlobal = tableKeys(readme.substr(top, entries - top));
  // The feed table starts at the first line beginning with a pipe after its heading and ends at
  // the next blank line.
  const size_t tableEnd = readme.find("\n\n", readme.find("\n|", entries));
  const std::set<std::string> readmeFeed = tableKeys(readme.substr(entries, tableEnd - entries));
  // Checked in both directions: every reference key must be in the README, and every README key
  // must be in the reference.
  for (const std::string& key : globalKeys)
    EXPECT_TRUE(readmeGlobal.count(key)) << key << " is not in the README's top-level table";
  for (const std::string& key : feedKeys)
    EXPECT_TRUE(readmeFeed.count(key)) << key << " is not in the README's table of feed entries";
  for (const std::string& key : readmeGlobal)
    EXPECT_TRUE(globalKeys.count(key)) << key << " of the README is not under GLOBAL KEYS";
  for (const std::string& key : readmeFeed)
    EXPECT_TRUE(feedKeys.count(key)) << key << " of the README is not under FEED KEYS";

  // These strings must appear literally in the README, so a renamed page or command form is
  // caught.
  for (const char* pointer : {"man -l docs/quorvane.1", "man -l docs/quorvane.yaml.5", "docs/design.md"})
    EXPECT_NE(readme.find(pointer), std::string::npos) << "the README does not point to " << pointer;
}

// ---------------------------------------------------------------------------
// quorvane.yaml(5): messages of reading and checking a configuration

struct ConfigCase {
  // The case name also serves as the test's name and as its printed form, so it must be unique and
  // usable as an identifier.
  const char* name;
  // The marker lets a case name paths that exist, or are known not to exist, inside a fresh
  // temporary directory.
  const char* yaml;         // @DIR@ is replaced by an existing directory
  // A second template is needed only when the message wraps a cause with its own documented form.
  std::vector<std::string> templates;  // the message, then the cause it wraps
};

// Makes gtest print the case's name instead of the raw bytes of the struct.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ConfigMessages : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigMessages, AreDocumented) {
  // Static, so groff renders the page once per process and not once per case.
  static const std::string page = kSource + "/docs/quorvane.yaml.5";
  static const std::string text = renderMan(page);
  const ConfigCase& tc = GetParam();
  TempDir tmp;
  std::string yaml = tc.yaml;
  // Replaces every "@DIR@" (five characters) with the temporary path, rescanning from the start
  // after each replacement.
  for (size_t at; (at = yaml.find("@DIR@")) != std::string::npos;) yaml.replace(at, 5, tmp.path());
  const std::string file = tmp.path() + "/q.yaml";
  // The temporary stream is flushed and closed at the end of this statement, before newConfig
  // reads the file.
  std::ofstream(file) << yaml;

  std::string message;
  auto cfg = app::newConfig(file);
  // A message may come from reading the file or from validate; both are documented on the same
  // page. A file that passes both is itself a failure.
  if (!cfg) {
    message = cfg.error().message();
  } else {
    auto st = cfg->validate();
    ASSERT_FALSE(st.has_value()) << "configuration passed:\n" << yaml;
    message = st.error().message();
  }
  // The message first, then (for wrapped causes) the cause's own form.
  ASSERT_FALSE(tc.templates.empty());
  expectDocumented(message, tc.templates[0], page, text);
  if (tc.templates.size() > 1) {
    const std::string& causeTpl = tc.templates[1];
    // The cause is located by its literal text up to its first hole. For `FTN address "{}" did not
    // match...` that is `FTN address "`. The cause must then run to the end of the message, since
    // its template is full-matched against the rest.
    size_t at = message.find(causeTpl.substr(0, causeTpl.find("{}")));
    ASSERT_NE(at, std::string::npos) << message;
    expectDocumented(message.substr(at), causeTpl, page, text);
  }
}

// QV_HEAD holds the global keys a run needs and QV_FEED a feed with a url and a timestamp file in
// the temporary directory. The cases join them by string-literal concatenation and add one broken
// key each.
#define QV_HEAD "from_addr: 2:5020/1234.99\ninbound_dir: @DIR@\n"
#define QV_FEED "  - url: http://127.0.0.1:1/a\n    timestamp_file: @DIR@/a.ts\n"

// Each case breaks one rule and lists the form its message must have. The final cases fail while
// the file is read, before any feed is checked, so they need no feeds list. The name generator
// turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Reference, ConfigMessages,
    ::testing::Values(
        ConfigCase{"EmptyFile", "", {R"("FromAddr" is not defined in the config)"}},
        ConfigCase{"NoInbound", "from_addr: 2:5020/1234.99\n", {R"("InboundDir" is not defined in the config)"}},
        ConfigCase{"NoFeeds", QV_HEAD, {R"(list of "feeds" is empty in the config)"}},
        ConfigCase{"NoUrl", QV_HEAD "feeds:\n  - echo: A\n", {R"("Url" is not defined for {} feed in the config)"}},
        ConfigCase{"NoTimestamp", QV_HEAD "feeds:\n  - url: u\n    echo: A\n",
                   {R"("TimestampFile" is not defined for {} feed in the config)"}},
        ConfigCase{"TimestampDir", QV_HEAD "feeds:\n  - url: u\n    timestamp_file: @DIR@/no/a.ts\n    echo: A\n",
                   {R"(directory "{}" for the "timestamp_file" "{}" does not exist)"}},
        ConfigCase{"SameTimestamp", QV_HEAD "feeds:\n" QV_FEED "    echo: A\n" QV_FEED "    echo: A\n",
                   {R"(feeds {} and {} cannot use the same "timestamp_file" "{}")"}},
        ConfigCase{"SameOutput",
                   QV_HEAD "feeds:\n" QV_FEED "    output_file: @DIR@/d.txt\n"
                           "  - url: http://127.0.0.1:1/b\n    timestamp_file: @DIR@/b.ts\n    output_file: @DIR@/d.txt\n",
                   {R"(cannot use the same "{}" file more than once)"}},
        ConfigCase{"EchoName", QV_HEAD "feeds:\n" QV_FEED "    echo: 'TWO WORDS'\n",
                   {R"("Echo" name "{}" can't be longer than 60 characters or include non-valid ASCII)"}},
        ConfigCase{"NoOutput", QV_HEAD "feeds:\n" QV_FEED, {R"(either "echo" or "file" should be defined for {} feed)"}},
        ConfigCase{"Regexp", QV_HEAD "feeds:\n" QV_FEED "    echo: A\n    regexp_replaces: [['(a', 'b']]\n",
                   {R"(bad "regexp_replaces" {} for {} feed: error parsing regexp: {})"}},
        ConfigCase{"FeedFromAddr", QV_HEAD "feeds:\n" QV_FEED "    echo: A\n    from_addr: 2:5020\n",
                   {R"(error parsing "from_addr" "{}" for {} feed : {})",
                    R"(FTN address "{}" did not match the pattern "{}")"}},
        ConfigCase{"FromAddrNet", "from_addr: 2:40000/1\ninbound_dir: @DIR@\nfeeds:\n" QV_FEED "    echo: A\n",
                   {R"(error parsing "from_addr" "{}": {})", R"(FTN address "{}": cannot parse network number: {})"}},
        ConfigCase{"ToAddr", QV_HEAD "to_addr: 'x'\nfeeds:\n" QV_FEED "    echo: A\n",
                   {R"(error parsing "to_addr" "{}": {})", R"(FTN address "{}" did not match the pattern "{}")"}},
        ConfigCase{"ParallelFeeds", QV_HEAD "max_parallel_feeds: -2\nfeeds:\n" QV_FEED "    echo: A\n",
                   {R"("max_parallel_feeds" {} can't be negative)"}},
        ConfigCase{"FeedSize", QV_HEAD "max_feed_size: -2\nfeeds:\n" QV_FEED "    echo: A\n",
                   {R"("max_feed_size" {} can't be negative)"}},
        ConfigCase{"FeedSizeOfAFeed", QV_HEAD "feeds:\n" QV_FEED "    echo: A\n    max_feed_size: -2\n",
                   {R"("max_feed_size" {} for {} feed can't be negative)"}},
        ConfigCase{"Inbound", "from_addr: 2:5020/1234.99\ninbound_dir: @DIR@/none\nfeeds:\n" QV_FEED "    echo: A\n",
                   {R"(inbound directory "{}" does not exist or is not a directory)"}},
        ConfigCase{"FeedCharset", QV_HEAD "feeds:\n" QV_FEED "    echo: A\n    charset: ebcdic\n",
                   {R"(unsupported "charset" "{}" for {} feed: use one of {})"}},
        ConfigCase{"Charset", QV_HEAD "charset: ebcdic\nfeeds:\n" QV_FEED "    echo: A\n",
                   {R"(unsupported "charset" "{}": use one of {})"}},
        ConfigCase{"FeedBody", QV_HEAD "feeds:\n" QV_FEED "    echo: A\n    body: all\n",
                   {R"(unsupported "body" "{}" for {} feed: use one of {})"}},
        ConfigCase{"Body", QV_HEAD "body: all\nfeeds:\n" QV_FEED "    echo: A\n",
                   {R"(unsupported "body" "{}": use one of {})"}},
        ConfigCase{"FeedUndated", QV_HEAD "feeds:\n" QV_FEED "    echo: A\n    undated: skip\n",
                   {R"(unsupported "undated" "{}" for {} feed: use one of {})"}},
        ConfigCase{"Undated", QV_HEAD "undated: First_Seen\nfeeds:\n" QV_FEED "    echo: A\n",
                   {R"(unsupported "undated" "{}": use one of {})"}},
        ConfigCase{"FeedUserAgent", QV_HEAD "feeds:\n" QV_FEED "    echo: A\n    user_agent: \"a\\tb\\nc\"\n",
                   {R"("user_agent" "{}" for {} feed can't hold control characters)"}},
        ConfigCase{"UserAgent", QV_HEAD "user_agent: \"a\\x7f\"\nfeeds:\n" QV_FEED "    echo: A\n",
                   {R"("user_agent" "{}" can't hold control characters)"}},
        ConfigCase{"FeedLayout", QV_HEAD "feeds:\n" QV_FEED "    echo: A\n    layout: neat\n",
                   {R"(unsupported "layout" "{}" for {} feed: use one of classic, tidy)"}},
        ConfigCase{"Layout", QV_HEAD "layout: Tidy\nfeeds:\n" QV_FEED "    echo: A\n",
                   {R"(unsupported "layout" "{}": use one of classic, tidy)"}},
        ConfigCase{"FeedWrap", QV_HEAD "feeds:\n" QV_FEED "    echo: A\n    wrap: 10\n",
                   {R"("wrap" {} for {} feed: use 0 (no wrapping) or a width from 20 to 1000)"}},
        ConfigCase{"Wrap", QV_HEAD "wrap: 1001\nfeeds:\n" QV_FEED "    echo: A\n",
                   {R"("wrap" {}: use 0 (no wrapping) or a width from 20 to 1000)"}},
        ConfigCase{"WrongKindBool", QV_HEAD "transliterate: maybe\n",
                   {R"(bad config syntax in file "{}": yaml: unmarshal errors:{})",
                    "line {}: cannot unmarshal !!str `maybe` into bool"}},
        ConfigCase{"Syntax", "from_addr: a: b\n",
                   {R"(bad config syntax in file "{}": yaml: line {}: {})", "yaml: line {}: illegal map value"}},
        ConfigCase{"SyntaxIndent", QV_HEAD "feeds:\n  - url: x\n   echo: y\n",
                   {R"(bad config syntax in file "{}": yaml: line {}: {})", "yaml: line {}: end of sequence not found"}},
        ConfigCase{"SyntaxTab", QV_HEAD "feeds:\n\t- url: x\n",
                   {R"(bad config syntax in file "{}": yaml: line {}: {})",
                    "yaml: line {}: illegal block entry (the line holds a tab: YAML indents with spaces only)"}},
        ConfigCase{"WrongKindInt", QV_HEAD "pkt_max_messages: many\n",
                   {R"(bad config syntax in file "{}": yaml: unmarshal errors:{})",
                    "line {}: cannot unmarshal !!str `many` into int64"}},
        ConfigCase{"WrongKindText", QV_HEAD "origin: [a, b]\n",
                   {R"(bad config syntax in file "{}": yaml: unmarshal errors:{})",
                    "line {}: cannot unmarshal !!seq into string"}},
        ConfigCase{"PairSize", QV_HEAD "replaces:\n  - [a, b, c]\n",
                   {R"(bad config syntax in file "{}": yaml: unmarshal errors:{})",
                    "line {}: a pair needs exactly 2 elements, this one has {}"}}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

// Exercises the message for a file that cannot be opened, which needs no temporary directory.
TEST(ConfigMessages, MissingFileIsDocumented) {
  static const std::string page = kSource + "/docs/quorvane.yaml.5";
  auto cfg = app::newConfig("/nonexistent/q.yaml");
  ASSERT_FALSE(cfg.has_value());
  expectDocumented(cfg.error().message(), "open {}: No such file or directory", page, renderMan(page));
}

// Validates `cfg`, which must pass, and returns the one line it logged,
// without the log's own date and time and the line feed ("" on failure).
std::string validationLogLine(app::config& cfg, const std::string& dir) {
  // Logging is sent to a file in `dir` so the single warning of validate can be read back.
  const std::string logPath = dir + "/log";
  FILE* log = std::fopen(logPath.c_str(), "w");
  if (log == nullptr) {
    ADD_FAILURE() << "cannot open " << logPath;
    return "";
  }
  base::setLogFd(::fileno(log));
  auto st = cfg.validate();
  // The log is sent back to standard error before the file is closed, so later logging never
  // writes to a closed descriptor.
  base::setLogFd(2);
  std::fclose(log);
  if (!st.has_value()) {
    ADD_FAILURE() << st.error().message();
    return "";
  }
  std::string line = slurp(logPath);
  // A log line has a 20-character date-and-time prefix and a closing line feed. A line of 21 bytes
  // or fewer holds no message.
  if (line.size() <= 21) {
    ADD_FAILURE() << "no log line: " << line;
    return "";
  }
  // Drops the prefix and the line feed. A 30-byte line gives the 9 bytes that start at offset 20.
  return line.substr(20, line.size() - 21);
}

TEST(ConfigMessages, PasswordWarningIsDocumented) {
  static const std::string page = kSource + "/docs/quorvane.yaml.5";
  TempDir tmp;
  // decodeConfig reads the text directly, with no file. The nine-character password is past the
  // eight-character limit and must draw the truncation warning during validation.
  auto cfg = app::decodeConfig("from_addr: 2:5020/1234.99\ninbound_dir: " + tmp.path() +
                               "\npkt_password: 123456789\nfeeds:\n  - url: u\n    timestamp_file: " + tmp.path() +
                               "/a.ts\n    echo: A\n");
  ASSERT_TRUE(cfg.has_value()) << cfg.error().message();
  const std::string line = validationLogLine(*cfg, tmp.path());
  expectDocumented(line, R"("Pkt_password" is too long, truncated to 8 characters)", page, renderMan(page));
}

TEST(ConfigMessages, UnknownKeyWarningIsDocumented) {
  TempDir tmp;
  // "pkt_pasword" is a misspelling, so reading succeeds and validation logs the unknown-key
  // warning. The warning must be in both manual pages.
  auto cfg = app::decodeConfig("from_addr: 2:5020/1234.99\ninbound_dir: " + tmp.path() +
                               "\npkt_pasword: x\nfeeds:\n  - url: u\n    timestamp_file: " + tmp.path() +
                               "/a.ts\n    echo: A\n");
  ASSERT_TRUE(cfg.has_value()) << cfg.error().message();
  const std::string line = validationLogLine(*cfg, tmp.path());
  const std::string tpl = R"(unknown key "{}" on line {} is ignored; did you mean {}?)";
  for (const char* page : {"/docs/quorvane.yaml.5", "/docs/quorvane.1"})
    expectDocumented(line, tpl, kSource + page, renderMan(kSource + page));
}

// ---------------------------------------------------------------------------
// quorvane(1): what the program says before it reads any feed

TEST(ProgramMessages, StartUpLinesAreDocumented) {
  const std::string page = kSource + "/docs/quorvane.1";
  const std::string text = renderMan(page);
  TempDir tmp;
  int status = 0;

  // Run with no arguments, the program must exit with status 1 after its banner and usage; 2>&1
  // merges both streams into the captured text.
  std::string out = run("'" + kBinary + "' 2>&1", &status);
  EXPECT_EQ(status, 1);
  const size_t nl = out.find('\n');
  ASSERT_NE(nl, std::string::npos) << out;
  expectDocumented(out.substr(0, nl), "Quorvane v0.3 by the quorvane developers", page, text);
  // The page shows the usage line for the installed name.
  std::string usage = out.substr(nl + 1);
  // The usage line is collapsed so the comparison ignores how the program breaks or indents it.
  usage = collapseSpace(usage);
  ASSERT_EQ(usage.rfind("Usage: " + kBinary, 0), 0u) << usage;
  // The program prints the path it was run as. Position 7 is just past "Usage: ", and the name
  // there is swapped for the installed name that the page shows.
  usage.replace(7, kBinary.size(), "quorvane");
  expectDocumented(usage, "Usage: quorvane <config.yaml>", page, text);

  out = run("'" + kBinary + "' '" + tmp.path() + "/none.yaml' 2>&1", &status);
  EXPECT_EQ(status, 1);
  // This failure is written as a log line, so the date-and-time prefix and the line feed are
  // stripped as in validationLogLine.
  expectDocumented(out.substr(20, out.size() - 21), "open {}: No such file or directory", page, text);

  const std::string cfgPath = tmp.path() + "/q.yaml";
  // The file sets only logfile, in a directory that does not exist. The expected message shows
  // that opening the log fails before any missing key is reported.
  std::ofstream(cfgPath) << "logfile: " << tmp.path() << "/no/such/dir/log\n";
  out = run("'" + kBinary + "' '" + cfgPath + "' 2>&1", &status);
  EXPECT_EQ(status, 1);
  ASSERT_GT(out.size(), 21u) << out;
  expectDocumented(out.substr(20, out.size() - 21), R"(Cannot open log file "{}": {})", page, text);
}

namespace {

TEST(ProgramMessages, OptionsAndTheirMessagesAreDocumented) {
  const std::string page = kSource + "/docs/quorvane.1";
  const std::string text = renderMan(page);
  const std::string source = slurp(page);
  int status = 0;

  // Every option --help names has its entry under OPTIONS.
  const std::string help = run("'" + kBinary + "' --help", &status);
  EXPECT_EQ(status, 0);
  const size_t options = source.find("\n.SH OPTIONS\n");
  ASSERT_NE(options, std::string::npos);
  const std::string section = source.substr(options, source.find("\n.SH ", options + 1) - options);
  re2::StringPiece in(help);
  std::string opt;
  int found = 0;
  // Help lines name options after two blanks. Each match is consumed, so the loop visits every
  // option in order.
  while (RE2::FindAndConsume(&in, R"(  (--[a-z-]+))", &opt)) {
    std::string roff;
    // In roff source a hyphen is written "\-", so "--check" is searched for as "\-\-check".
    for (char c : opt) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    // An option that takes the path shows it (.BI); a flag stands alone (.B).
    const bool flag = opt == "--help" || opt == "--version" || opt == "--fail-on-feed-errors";
    // An entry is a .TP paragraph whose tag uses .B for a flag and .BI for an option with an
    // argument.
    EXPECT_NE(section.find("\n.TP\n." + std::string(flag ? "B " : "BI ") + roff),
              std::string::npos)
        << opt << " is not under OPTIONS";
    ++found;
  }
  // The count pins the number of options, so a removed option also fails even though its entry
  // might remain.
  EXPECT_EQ(found, 10) << help;

  std::string out = run("'" + kBinary + "' --frobnicate 2>&1", &status);
  EXPECT_EQ(status, 1);
  // The unknown-option message begins with the program's own path, replaced here with the
  // installed name before matching.
  out.replace(0, kBinary.size(), "quorvane");
  const size_t nl = out.find('\n');
  expectDocumented(out.substr(0, nl), R"(quorvane: unknown option "{}")", page, text);
  out = run("'" + kBinary + "' --check 2>&1", &status);
  EXPECT_EQ(status, 1);
  out.replace(0, kBinary.size(), "quorvane");
  expectDocumented(out.substr(0, out.find('\n')), "quorvane: option {} needs the path of the configuration file",
                   page, text);

  // The lines of --check, good and bad.
  TempDir tmp;
  const std::string cfgPath = tmp.path() + "/q.yaml";
  // A configuration that passes: --check must print one ok line for the inbound directory, one for
  // the log file, one per feed, and a closing summary. Standard error is discarded so only these
  // lines are counted.
  std::ofstream(cfgPath) << "from_addr: 2:5020/1234.99\ninbound_dir: " << tmp.path() << "\nlogfile: " << tmp.path()
                         << "/q.log\nfeeds:\n  - url: http://127.0.0.1:1/a\n    timestamp_file: " << tmp.path()
                         << "/a.ts\n    echo: A\n    output_file: d.txt\n";
  out = run("'" + kBinary + "' --check '" + cfgPath + "' 2>/dev/null", &status);
  EXPECT_EQ(status, 0) << out;
  std::istringstream lines(out);
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 4u) << out;
  expectDocumented(got[0], R"(inbound directory "{}": ok)", page, text);
  expectDocumented(got[1], R"(logfile "{}": ok)", page, text);
  expectDocumented(got[2], R"([{}] ok: echo {}, output_file "{}", timestamp_file "{}")", page, text);
  expectDocumented(got[3], "configuration ok: a run could proceed", page, text);

  // Three feeds, each with a single problem: an unsupported scheme, an output directory that does
  // not exist, and a url with a blank in its host. The first output line is not checked.
  std::ofstream(cfgPath) << "from_addr: 2:5020/1234.99\ninbound_dir: " << tmp.path()
                         << "\nfeeds:\n  - url: ftp://127.0.0.1:1/a\n    timestamp_file: " << tmp.path()
                         << "/a.ts\n    echo: A\n  - url: http://127.0.0.1:1/a\n    timestamp_file: " << tmp.path()
                         << "/b.ts\n    output_file: " << tmp.path() << "/no/d.txt\n  - url: http://exa mple.com/\n"
                         << "    timestamp_file: " << tmp.path() << "/c.ts\n    echo: A\n";
  out = run("'" + kBinary + "' --check '" + cfgPath + "' 2>/dev/null", &status);
  EXPECT_EQ(status, 1) << out;
  got.clear();
  lines = std::istringstream(out);
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 5u) << out;
  // A feed's problems follow its "[url] ".
  expectDocumented(got[1].substr(got[1].find("] ") + 2), R"(the url scheme "{}" is not supported (http or https only))",
                   page, text);
  expectDocumented(got[2].substr(got[2].find("] ") + 2), R"(directory "{}" of output_file "{}": {})", page, text);
  expectDocumented(got[3].substr(got[3].find("] ") + 2), "the url cannot be parsed: {}", page, text);
  // The summary's count is a hole, so the test does not depend on how the problems are counted.
  expectDocumented(got[4], "configuration has {} problems", page, text);

  // An unknown key and every broken rule come first, each on its line.
  std::ofstream(cfgPath) << "from_adr: 2:5020/1234.99\ninbound_dir: " << tmp.path() << "/none\nfeeds:\n";
  out = run("'" + kBinary + "' --check '" + cfgPath + "' 2>/dev/null", &status);
  EXPECT_EQ(status, 1) << out;
  got.clear();
  lines = std::istringstream(out);
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 5u) << out;
  expectDocumented(got[0], R"(unknown key "{}" on line {} is ignored; did you mean {}?)", page, text);
  expectDocumented(got[1], R"("FromAddr" is not defined in the config)", page, text);
  expectDocumented(got[4], "configuration has {} problems", page, text);
}

// The guide's toss unit is the file shipped beside the service, as it is.
TEST(OperatorsGuide, TossUnitIsTheShippedFile) {
  // An empty result means the unit file could not be read, which would make the guide check below
  // meaningless.
  const std::string shipped = slurp(kSource + "/docs/systemd/crashmail-toss.service");
  ASSERT_FALSE(shipped.empty());
  const std::string guide = slurp(kSource + "/docs/operators-guide.md");
  // The guide must show the unit byte for byte in a fenced block directly after its marker
  // comment.
  EXPECT_NE(guide.find("<!-- crashmail-toss.service -->\n```\n" + shipped + "```\n"), std::string::npos)
      << "the guide does not show docs/systemd/crashmail-toss.service as it is";
  // Started after quorvane's run, as the tosser's user, never inside it.
  for (const char* line : {"\nAfter=quorvane.service\n", "\nUser=ftn\n", "\nWantedBy=quorvane.service\n"})
    EXPECT_NE(shipped.find(line), std::string::npos) << line;
  // The guide may not suggest starting the toss from the quorvane service itself.
  EXPECT_EQ(guide.find("ExecStartPost="), std::string::npos);
  const std::string service = slurp(kSource + "/docs/systemd/quorvane.service");
  EXPECT_NE(service.find("\nExecStart=/usr/bin/quorvane --fail-on-feed-errors /etc/quorvane/quorvane.yaml\n"),
            std::string::npos);
}

// The logrotate advice is the file the package installs, everywhere.
TEST(OperatorsGuide, LogrotateAdviceIsThePackagedFile) {
  // The guide must show the packaged logrotate file verbatim inside a fenced block.
  const std::string shipped = slurp(kSource + "/cmake/debian/quorvane.logrotate");
  ASSERT_FALSE(shipped.empty());
  const std::string guide = slurp(kSource + "/docs/operators-guide.md");
  EXPECT_NE(guide.find("```\n" + shipped + "```\n"), std::string::npos)
      << "the guide does not show cmake/debian/quorvane.logrotate as it is";
  // No other advice: no copytruncate directive anywhere.
  for (const char* doc : {"/README.md", "/docs/operators-guide.md", "/docs/design.md", "/docs/cron.example"})
    EXPECT_FALSE(RE2::PartialMatch(slurp(kSource + doc), R"((?m)^\s*copytruncate\s*$)")) << doc;
}

}  // namespace
