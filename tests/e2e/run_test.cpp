// Whole runs of the program against feeds served on loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "../support/crashmail.h"
#include "feedserver.h"
#include "pktread.h"
#include "process.h"

namespace {

using qvtest::FeedItem;
using qvtest::TempDir;

std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The log without its date-time prefixes.
std::vector<std::string> logMessages(const std::string& log) {
  static const std::regex stamp(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");
  std::vector<std::string> out;
  for (auto& line : splitLines(log)) {
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    out.push_back(line.size() >= 20 ? line.substr(20) : line);
  }
  return out;
}

std::vector<FeedItem> threeItems() {
  return {
      {"Second &amp; more", "http://h/2", "g2", "Tue, 15 Dec 2026 12:30:00 +0300", "<p>Второй</p>"},
      {"First", "http://h/1", "g1", "Mon, 14 Dec 2026 09:00:00 +0000", "<p>One <b>bold</b></p>"},
      {"Third", "http://h/3", "", "Wed, 16 Dec 2026 18:45:00 +0000", ""},
  };
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { mkdir((dir / "in").c_str(), 0755); }

  // A crashmail node 1:23/456 whose point 1:23/456.7 is this program, and
  // c.yaml feeding /f.xml into NEWS.TEST through the node's inbound: `top`
  // adds top-level lines, `feed` lines of the feed entry. Null when the node
  // cannot be made.
  std::unique_ptr<qvtest::Crashmail> crashmailNode(const std::string& top = "", const std::string& feed = "") {
    auto cm = qvtest::Crashmail::Create({.aka = "1:23/456", .nodes = {{"1:23/456.7", ""}}});
    EXPECT_TRUE(cm) << cm.error().message();
    if (!cm) return nullptr;
    dir.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: " + (*cm)->inbound() + "\nlogfile: q.log\n" + top +
                            "feeds:\n" + feedEntry("/f.xml", "f", "    echo: NEWS.TEST\n" + feed));
    return std::move(*cm);
  }

  // Writes the configuration: `top` lines, then the feed entries.
  void config(const std::string& top, const std::string& feeds) {
    dir.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: in\nlogfile: q.log\n" + top + "feeds:\n" + feeds);
  }
  std::string feedEntry(const std::string& path, const std::string& name, const std::string& extra = "") {
    return "  - url: " + srv.url(path) + "\n    timestamp_file: " + name + ".ts\n" + extra;
  }
  qvtest::RunResult run() {
    auto r = qvtest::runProgram(QV_BINARY, {"c.yaml"}, dir.path());
    std::string log = qvtest::readAll(dir / "q.log");
    lastLog = logMessages(log.substr(logOffset));
    logOffset = log.size();
    return r;
  }
  std::vector<std::string> pktFiles() {
    std::vector<std::string> out;
    for (auto& n : qvtest::listDir(dir / "in")) out.push_back(n);
    return out;
  }
  std::vector<qvtest::Packet> packets() {
    std::vector<qvtest::Packet> out;
    for (auto& n : pktFiles()) {
      EXPECT_EQ(n.size(), 12u);
      EXPECT_EQ(n.substr(8), ".pkt") << n;
      std::string err;
      out.push_back(qvtest::parsePacket(qvtest::readAll(dir / ("in/" + n)), &err));
      EXPECT_EQ(err, "") << n;
    }
    return out;
  }

  // Tosses the inbound, which holds `n` messages already in `area`: every
  // one is a duplicate, so the area keeps its `n` and the bad area gets them.
  static void expectTossedAsDuplicates(qvtest::Crashmail& cm, const std::string& area, std::size_t n) {
    ASSERT_TRUE(cm.Toss());
    auto again = cm.ReadArea(area);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), n);
    auto bad = cm.ReadArea("BAD");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->size(), n);
    EXPECT_NE(cm.Log().find("Duplicate"), std::string::npos) << cm.Log();
  }

  TempDir dir;
  qvtest::FeedServer srv;
  std::vector<std::string> lastLog;
  std::size_t logOffset = 0;
};

TEST_F(RunTest, NewFeedThenNothingNew) {
  srv.set("/f.xml", qvtest::rss(threeItems()));
  const std::string u = srv.url("/f.xml");
  config("", feedEntry("/f.xml", "f", "    output_file: d.txt\n    echo: NEWS.TEST\n"));
  auto r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(lastLog.size(), 5u);
  EXPECT_EQ(lastLog[0], "Quorvane v0.3 by the quorvane developers");
  EXPECT_EQ(lastLog[1], "[" + u + "] Fetching..");
  EXPECT_EQ(lastLog[2].rfind("[" + u + "] Error reading timestamp for the feed: open f.ts: ", 0), 0u) << lastLog[2];
  EXPECT_EQ(lastLog[3], "[" + u + "] Will process all available items for the feed");
  EXPECT_EQ(lastLog[4], "[" + u + "] Processed 3 items");
  EXPECT_EQ(lastLog.size(), 5u);

  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), "Wed, 16 Dec 2026 18:45:00 +0000\n");
  EXPECT_EQ(qvtest::readAll(dir / "d.txt"),
            "========================================\nDate: 2026-12-14 09:00:00 +0000 +0000\nSubj: First\n\n"
            "One *bold*\n\nhttp://h/1\n"
            "========================================\nDate: 2026-12-15 12:30:00 +0300 +0300\nSubj: Second & more\n\n"
            "Второй\n\nhttp://h/2\n"
            "========================================\nDate: 2026-12-16 18:45:00 +0000 +0000\nSubj: Third\n\n"
            "Third\n\nhttp://h/3\n");
  auto ps = packets();
  ASSERT_EQ(ps.size(), 1u);
  ASSERT_EQ(ps[0].messages.size(), 3u);
  EXPECT_EQ(ps[0].messages[1].subj, "Second & more");
  EXPECT_EQ(ps[0].messages[1].lines.at(0), "Второй");
  EXPECT_EQ(ps[0].messages[1].date, "15 Dec 26  12:30:00");

  auto again = run();
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(lastLog, (std::vector<std::string>{"Quorvane v0.3 by the quorvane developers", "[" + u + "] Fetching..",
                                               "[" + u + "] No new items"}));
  EXPECT_EQ(pktFiles().size(), 1u);
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), "Wed, 16 Dec 2026 18:45:00 +0000\n");
}

TEST_F(RunTest, OnlyItemsAfterTheStoredTime) {
  srv.set("/f.xml", qvtest::rss(threeItems()));
  dir.write("f.ts", "Tue, 15 Dec 2026 09:30:00 +0000\r\n\n");  // the same instant as the second item
  config("", feedEntry("/f.xml", "f", "    output_file: d.txt\n"));
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(lastLog.back(), "[" + srv.url("/f.xml") + "] Processed 1 items");
  EXPECT_NE(qvtest::readAll(dir / "d.txt").find("Subj: Third\n"), std::string::npos);
  EXPECT_EQ(qvtest::readAll(dir / "d.txt").find("Subj: Second"), std::string::npos);
}

TEST_F(RunTest, FractionOfASecondIsStored) {
  srv.set("/f.xml", qvtest::rss({{"A", "l", "g", "2023-03-07T14:05:09.5+03:00", "x"}}));
  config("", feedEntry("/f.xml", "f", "    output_file: d.txt\n"));
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), "Tue, 07 Mar 2023 14:05:09.5 +0300\n");
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(lastLog.back(), "[" + srv.url("/f.xml") + "] No new items");
}

TEST_F(RunTest, DigestFailureStopsBeforeThePacket) {
  srv.set("/f.xml", qvtest::rss(threeItems()));
  const std::string u = srv.url("/f.xml");
  config("", feedEntry("/f.xml", "f", "    output_file: nodir/d.txt\n    echo: A\n"));
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(lastLog.back(), "[" + u + "] Error writing an item to file nodir/d.txt: error opening output file "
                            "\"nodir/d.txt\": open nodir/d.txt: No such file or directory");
  EXPECT_TRUE(pktFiles().empty());
  EXPECT_FALSE(qvtest::exists(dir / "f.ts"));
}

TEST_F(RunTest, InboundRemovedMidRun) {
  srv.set("/f.xml", qvtest::rss(threeItems()));
  const std::string u = srv.url("/f.xml");
  srv.onRequest("/f.xml", [this] { rmdir((dir / "in").c_str()); });
  config("", feedEntry("/f.xml", "f", "    output_file: d.txt\n    echo: A\n"));
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(lastLog.back().rfind("[" + u + "] Error writing an item to pkt: error opening output pkt file: open in/", 0),
            0u)
      << lastLog.back();
  // The first item reached the digest before the packet failed; the time stays.
  EXPECT_NE(qvtest::readAll(dir / "d.txt").find("Subj: First"), std::string::npos);
  EXPECT_FALSE(qvtest::exists(dir / "f.ts"));
}

TEST_F(RunTest, PacketSplitsAndPerFeedSettings) {
  std::vector<FeedItem> items;
  for (int i = 0; i < 7; ++i)
    items.push_back({"T" + std::to_string(i), "l", "g" + std::to_string(i),
                     "Mon, 14 Dec 2026 09:00:0" + std::to_string(i) + " +0000", "b"});
  srv.set("/f.xml", qvtest::rss(items));
  srv.set("/g.xml", qvtest::rss(items));
  config("pkt_max_messages: 2\nfrom_name: Top\norigin: Top origin\n",
         feedEntry("/f.xml", "f", "    echo: A\n    pkt_max_messages: 3\n    from_name: Feed F\n    from_addr: 2:5020/1\n") +
             feedEntry("/g.xml", "g", "    echo: B\n    pkt_max_messages: -5\n"));
  ASSERT_EQ(run().status, 0);
  std::map<std::string, std::vector<std::size_t>> sizes;
  for (const auto& p : packets()) {
    EXPECT_EQ(p.origNet, 0xFFFF);  // the header always carries the top-level address
    ASSERT_FALSE(p.messages.empty());
    const auto& m = p.messages[0];
    sizes[m.area].push_back(p.messages.size());
    if (m.area == "A") {
      EXPECT_EQ(m.from, "Feed F");
      EXPECT_EQ(m.origNet, 5020);
      EXPECT_NE(std::find(m.lines.begin(), m.lines.end(), " * Origin: Top origin (2:5020/1)"), m.lines.end());
    } else {
      EXPECT_EQ(m.from, "Top");
      EXPECT_EQ(m.origNet, 23);
    }
  }
  for (auto& [area, v] : sizes) std::sort(v.begin(), v.end());
  EXPECT_EQ(sizes["A"], (std::vector<std::size_t>{1, 3, 3}));
  EXPECT_EQ(sizes["B"], (std::vector<std::size_t>{1, 2, 2, 2}));
}

TEST_F(RunTest, FetchFailuresAreLoggedAndTheRunGoesOn) {
  srv.set("/html", "<html><body>no feed</body></html>", "text/html");
  srv.set("/good.xml", qvtest::rss(threeItems()));
  config("", feedEntry("/missing", "a", "    echo: A\n") + feedEntry("/html", "b", "    echo: A\n") +
                 feedEntry("/good.xml", "c", "    echo: A\n"));
  ASSERT_EQ(run().status, 0);
  std::set<std::string> lines(lastLog.begin(), lastLog.end());
  EXPECT_TRUE(lines.count("[" + srv.url("/missing") + "] Error fetching the feed: http error: 404 Not Found"));
  EXPECT_TRUE(lines.count("[" + srv.url("/html") + "] Error fetching the feed: Failed to detect feed type"));
  EXPECT_TRUE(lines.count("[" + srv.url("/good.xml") + "] Processed 3 items"));
}

TEST_F(RunTest, ManyFeedsAtOnce) {
  const int kFeeds = 300;
  std::string feeds;
  for (int f = 0; f < kFeeds; ++f) {
    std::vector<FeedItem> items;
    for (int i = 0; i < 5; ++i)
      items.push_back({"F" + std::to_string(f) + " item " + std::to_string(i), "http://h/" + std::to_string(i),
                       "g" + std::to_string(i), "Mon, 14 Dec 2026 09:00:0" + std::to_string(i) + " +0000",
                       "<p>text of item " + std::to_string(i) + "</p>"});
    const std::string path = "/f" + std::to_string(f) + ".xml";
    srv.set(path, qvtest::rss(items));
    feeds += feedEntry(path, "t" + std::to_string(f), "    echo: AREA" + std::to_string(f) + "\n");
  }
  config("", feeds);
  auto r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  int processed = 0;
  for (const auto& line : lastLog)
    if (line.find("] Processed 5 items") != std::string::npos) ++processed;
  EXPECT_EQ(processed, kFeeds);
  auto ps = packets();
  ASSERT_EQ(ps.size(), static_cast<std::size_t>(kFeeds));
  std::set<std::string> areas;
  for (const auto& p : ps) {
    EXPECT_TRUE(p.terminated);
    ASSERT_EQ(p.messages.size(), 5u);
    areas.insert(p.messages[0].area);
  }
  EXPECT_EQ(areas.size(), static_cast<std::size_t>(kFeeds));
}

TEST_F(RunTest, ParallelFeedsAreBounded) {
  const int kFeeds = 24;
  std::mutex mu;
  int inFlight = 0, most = 0;
  std::string feeds;
  for (int f = 0; f < kFeeds; ++f) {
    const std::string path = "/f" + std::to_string(f) + ".xml";
    srv.set(path, qvtest::rss(threeItems()));
    srv.onRequest(path, [&] {
      {
        std::lock_guard lock(mu);
        most = std::max(most, ++inFlight);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      std::lock_guard lock(mu);
      --inFlight;
    });
    feeds += feedEntry(path, "t" + std::to_string(f), "    echo: AREA\n");
  }
  config("max_parallel_feeds: 3\n", feeds);
  auto r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GE(most, 1);
  EXPECT_LE(most, 3);
  // Each feed's lines keep their order.
  std::map<std::string, std::vector<std::string>> byFeed;
  for (const auto& line : lastLog)
    if (auto close = line.find("] "); line.starts_with("[") && close != std::string::npos)
      byFeed[line.substr(1, close - 1)].push_back(line.substr(close + 2));
  ASSERT_EQ(byFeed.size(), static_cast<std::size_t>(kFeeds));
  for (const auto& [url, lines] : byFeed) {
    ASSERT_EQ(lines.size(), 4u) << url;
    EXPECT_EQ(lines.front(), "Fetching..") << url;
    EXPECT_EQ(lines.back(), "Processed 3 items") << url;
  }
}

TEST_F(RunTest, PacketsTossCleanlyAndRepeatsAreDuplicates) {
  std::vector<FeedItem> items = threeItems();
  items.push_back({"Длинный заголовок новости, который явно длиннее семидесяти одного символа в теме письма",
                   "http://h/4", "g4", "Thu, 17 Dec 2026 10:00:00 +0100", "<p>Emoji 😀 and “quotes”</p>"});
  srv.set("/f.xml", qvtest::rss(items));
  auto cm = crashmailNode();
  ASSERT_TRUE(cm);
  ASSERT_EQ(run().status, 0);
  auto toss = cm->Toss();
  ASSERT_TRUE(toss) << toss.error().message();
  EXPECT_TRUE(cm->InboundFiles().empty()) << toss->output;
  auto msgs = cm->ReadArea("NEWS.TEST");
  ASSERT_TRUE(msgs) << msgs.error().message() << "\n" << toss->output;
  ASSERT_EQ(msgs->size(), 4u);
  EXPECT_EQ(qvtest::cp866ToUtf8((*msgs)[0].subject()), "First");
  EXPECT_EQ(qvtest::cp866ToUtf8((*msgs)[3].subject()),
            "Длинный заголовок новости, который явно длиннее семидесяти одного симво");

  // The same items again (the timestamp lost): the tosser's duplicate check
  // catches every one, with a GUID or without (its MSGID then comes from its
  // link and date).
  unlink((dir / "f.ts").c_str());
  ASSERT_EQ(run().status, 0);
  expectTossedAsDuplicates(*cm, "NEWS.TEST", 4);
}

// A feed without dates, with "undated: first_seen": each item is written
// once. Written again (the seen file lost, the run in another time zone, so
// that its date differs), every item is a duplicate for the tosser: its
// MSGID comes from its identifier alone.
TEST_F(RunTest, UndatedItemsTossOnceAndRepeatsAreDuplicates) {
  srv.set("/f.xml", qvtest::rss({{"With a GUID", "http://h/1", "g1", "", "<p>one</p>"},
                                 {"With a link", "http://h/2", "", "", "<p>two</p>"},
                                 {"With neither", "", "", "", "three"}}));
  auto cm = crashmailNode("undated: first_seen\n");
  ASSERT_TRUE(cm);
  const std::string u = "[" + srv.url("/f.xml") + "] ";

  // A dry run shows the items and writes nothing, not even the seen file.
  auto dry = qvtest::runProgram(QV_BINARY, {"--dry-run", "c.yaml"}, dir.path());
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.err.find(u + "3 of 3 undated items are new"), std::string::npos) << dry.err;
  EXPECT_NE(dry.out.find(u + "Subj: With neither"), std::string::npos) << dry.out;
  EXPECT_FALSE(qvtest::exists(dir / "f.ts.seen"));
  EXPECT_TRUE(cm->InboundFiles().empty());

  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(std::vector<std::string>(lastLog.end() - 2, lastLog.end()),
            (std::vector<std::string>{u + "3 of 3 undated items are new", u + "Processed 3 items"}));
  // Each identity with the time it was found (the run's start) and the
  // link beside a GUID; in the order written.
  EXPECT_EQ(std::regex_replace(qvtest::readAll(dir / "f.ts.seen"), std::regex("\t[0-9]+"), ""),
            "# quorvane seen items 2: by date\n"
            "sha256:3c2e9d850031ea30896761fb258c62f80254423c8eb17eb5340597a6d433dd4f\nhttp://h/2\ng1\thttp://h/1\n");
  EXPECT_FALSE(qvtest::exists(dir / "f.ts"));  // no dated item
  ASSERT_TRUE(cm->Toss());
  auto msgs = cm->ReadArea("NEWS.TEST");
  ASSERT_TRUE(msgs) << msgs.error().message();
  ASSERT_EQ(msgs->size(), 3u);
  // The items share the run's start: in reverse document order.
  EXPECT_EQ((*msgs)[0].subject(), "With neither");
  EXPECT_EQ((*msgs)[2].subject(), "With a GUID");

  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(lastLog.back(), u + "No new items");
  EXPECT_TRUE(cm->InboundFiles().empty());

  unlink((dir / "f.ts.seen").c_str());
  auto again = qvtest::runProgram(QV_BINARY, {"c.yaml"}, dir.path(), {{"TZ", "Asia/Tokyo"}});
  ASSERT_EQ(again.status, 0);
  expectTossedAsDuplicates(*cm, "NEWS.TEST", 3);
}

// Rendered h2/h3 headings are underlined with hyphens. Such a line of the
// article must not pass for the tearline: a reader that ends the text there
// would lose the rest of the article, link included.
TEST_F(RunTest, UnderlinedHeadingsDoNotEndTheArticle) {
  srv.set("/f.xml", qvtest::rss({{"Headings", "http://h/1", "", "Mon, 14 Dec 2026 09:00:00 +0000",
                                  "&lt;h2&gt;First part&lt;/h2&gt;&lt;p&gt;One.&lt;/p&gt;&lt;h3&gt;Second part&lt;/h3&gt;"
                                  "&lt;p&gt;Two.&lt;/p&gt;"
                                  "&lt;p&gt;Last line.&lt;/p&gt;"}}));
  auto cm = crashmailNode();
  ASSERT_TRUE(cm);
  ASSERT_EQ(run().status, 0);

  // The bytes of the packet: the one line that begins with "---" is the
  // tearline, right before the one origin line, after the whole article.
  auto names = cm->InboundFiles();
  ASSERT_EQ(names.size(), 1u);
  std::string err;
  auto p = qvtest::parsePacket(qvtest::readAll(cm->inbound() + "/" + names[0]), &err);
  ASSERT_EQ(err, "");
  ASSERT_EQ(p.messages.size(), 1u);
  const std::string& raw = p.messages[0].rawText;
  const std::string end = "\rLast line.\r\rhttp://h/1\r\r--- quorvane\r * Origin: RSS Robot (1:23/456.7)\rSEEN-BY: 23/456\r";
  EXPECT_NE(raw.find(end), std::string::npos) << raw;
  EXPECT_EQ(raw.find("\r---"), raw.find(end) + end.find("\r---")) << raw;
  EXPECT_EQ(raw.find("\r * Origin: "), raw.find(end) + end.find("\r * Origin: ")) << raw;
  EXPECT_NE(raw.find("\r ---"), std::string::npos) << "the underline, guarded: " << raw;

  auto toss = cm->Toss();
  ASSERT_TRUE(toss) << toss.error().message();
  EXPECT_TRUE(cm->InboundFiles().empty()) << toss->output;
  auto msgs = cm->ReadArea("NEWS.TEST");
  ASSERT_TRUE(msgs) << toss->output;
  ASSERT_EQ(msgs->size(), 1u);
  auto lines = (*msgs)[0].lines();
  auto tear = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("---", 0) == 0; });
  ASSERT_NE(tear, lines.end());
  EXPECT_EQ(*tear, "--- quorvane");
  ASSERT_GE(tear - lines.begin(), 3);
  EXPECT_EQ(*(tear - 2), "http://h/1");
  EXPECT_EQ(*(tear - 4), "Last line.");
  auto bad = cm->ReadArea("BAD");
  EXPECT_TRUE(!bad || bad->empty());
}

// SIGTERM (a service stop, a shutdown) in the middle of a long run: no new
// item is taken, the outputs are completed, the time of what they hold is
// stored and the exit status is 1. The next run writes nothing twice.
TEST_F(RunTest, SigtermCompletesTheRunAndTheNextWritesNothingTwice) {
  const int kItems = 2000;
  std::vector<FeedItem> items;
  for (int i = 0; i < kItems; ++i) {
    int s = i % 60, m = i / 60 % 60, h = i / 3600;
    char date[64];
    snprintf(date, sizeof date, "Mon, 14 Dec 2026 %02d:%02d:%02d +0000", h, m, s);
    // Every third item has no GUID: a copy of it would be caught only by
    // its link and date.
    items.push_back({"Item " + std::to_string(i), "http://h/" + std::to_string(i),
                     i % 3 == 0 ? "" : "g" + std::to_string(i), date,
                     "<p>Body of item " + std::to_string(i) + " with <b>some</b> text.</p>"});
  }
  srv.set("/f.xml", qvtest::rss(items));
  auto cm = crashmailNode("pkt_max_messages: 50\n", "    output_file: d.txt\n");
  ASSERT_TRUE(cm);
  pid_t pid = fork();
  ASSERT_GE(pid, 0) << "fork failed";  // kill(-1, ...) would signal every process
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(QV_BINARY, QV_BINARY, "c.yaml", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Signal once the digest holds a few entries: the run is among its items.
  bool midRun = false;
  for (int i = 0; i < 20000 && !midRun; ++i) {
    midRun = qvtest::readAll(dir / "d.txt").size() > 2000;
    if (!midRun) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(pid, SIGTERM);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(midRun);
  ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
  std::string log = qvtest::readAll(dir / "q.log");
  if (log.find("Processed 2000 items") != std::string::npos) GTEST_SKIP() << "the run ended before the signal";
  EXPECT_EQ(WEXITSTATUS(st), 1);
  static const std::regex stopped(R"(\] Stopped by a signal after (\d+) items\n)");
  std::smatch sm;
  ASSERT_TRUE(std::regex_search(log, sm, stopped)) << log;
  const int done = std::stoi(sm[1]);
  EXPECT_GT(done, 0);
  EXPECT_LT(done, kItems);
  EXPECT_NE(log.find("Received SIGTERM: no new items are taken"), std::string::npos) << log;
  EXPECT_NE(log.find("Stopped by SIGTERM\n"), std::string::npos) << log;
  // Nothing is left unfinished, and the stored time is that of the last
  // item written.
  for (const auto& n : cm->InboundFiles()) EXPECT_EQ(n.substr(n.size() - 4), ".pkt") << n;
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), std::string(items[done - 1].pubDate) + "\n");

  auto r = qvtest::runProgram(QV_BINARY, {"c.yaml"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The digest holds every item once.
  std::map<std::string, int> entries;
  std::istringstream digest(qvtest::readAll(dir / "d.txt"));
  for (std::string l; std::getline(digest, l);)
    if (l.rfind("Subj: ", 0) == 0) ++entries[l.substr(6)];
  EXPECT_EQ(entries.size(), static_cast<std::size_t>(kItems));
  for (const auto& [subj, n] : entries) EXPECT_EQ(n, 1) << subj;
  // The tosser takes every item once and finds no duplicate.
  auto toss = cm->Toss();
  ASSERT_TRUE(toss);
  EXPECT_TRUE(cm->InboundFiles().empty()) << toss->output;
  auto msgs = cm->ReadArea("NEWS.TEST");
  ASSERT_TRUE(msgs) << toss->output;
  EXPECT_EQ(msgs->size(), static_cast<std::size_t>(kItems));
  auto bad = cm->ReadArea("BAD");
  EXPECT_TRUE(!bad || bad->empty()) << (bad ? bad->size() : 0) << " messages in BAD";
}

// A second signal ends the run at once: here while the feed's server holds
// back its answer.
TEST_F(RunTest, SecondSignalEndsAtOnce) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto answered = std::make_shared<std::atomic<bool>>(false);
  srv.set("/slow.xml", qvtest::rss(threeItems()));
  srv.onRequest("/slow.xml", [release, answered] {
    for (int i = 0; i < 6000 && !*release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    *answered = true;
  });
  config("", feedEntry("/slow.xml", "f", "    echo: A\n"));
  pid_t pid = fork();
  ASSERT_GE(pid, 0) << "fork failed";  // kill(-1, ...) would signal every process
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(QV_BINARY, QV_BINARY, "c.yaml", static_cast<char*>(nullptr));
    _exit(127);
  }
  while (srv.hits("/slow.xml") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(pid, SIGINT);
  // The first signal is taken (its line is logged) before the second comes.
  for (int i = 0; i < 2000 && qvtest::readAll(dir / "q.log").find("Received SIGINT") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(pid, SIGTERM);
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_FALSE(*answered) << "the run waited for the feed";
  *release = true;
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1);
  std::string log = qvtest::readAll(dir / "q.log");
  EXPECT_NE(log.find("Received SIGINT: no new items are taken"), std::string::npos) << log;
  EXPECT_NE(log.find("Received SIGTERM again: stopping at once"), std::string::npos) << log;
  EXPECT_TRUE(pktFiles().empty());
}

TEST_F(RunTest, KilledAtARandomMomentLosesNothing) {
  const int kItems = 2000;
  std::vector<FeedItem> items;
  for (int i = 0; i < kItems; ++i) {
    int s = i % 60, m = i / 60 % 60, h = i / 3600;
    char date[64];
    snprintf(date, sizeof date, "Mon, 14 Dec 2026 %02d:%02d:%02d +0000", h, m, s);
    items.push_back({"Item " + std::to_string(i), "http://h/" + std::to_string(i), "g" + std::to_string(i), date,
                     "<p>Body of item " + std::to_string(i) + " with <b>some</b> text.</p>"});
  }
  srv.set("/f.xml", qvtest::rss(items));
  auto cm = crashmailNode("pkt_max_messages: 50\n");
  ASSERT_TRUE(cm);
  // The moment of the kill comes from a seed that is printed, and taken from
  // QV_TEST_SEED when that is set, so that a failure can be replayed.
  const char* seedText = std::getenv("QV_TEST_SEED");
  const unsigned seed = seedText != nullptr && *seedText != '\0'
                            ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                            : std::random_device{}();
  std::cerr << "QV_TEST_SEED=" << seed << "\n";
  SCOPED_TRACE("QV_TEST_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayMs(0, 400);
  int delay = delayMs(rng);
  pid_t pid = fork();
  ASSERT_GE(pid, 0) << "fork failed";  // kill(-1, ...) would signal every process
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    execl(QV_BINARY, QV_BINARY, "c.yaml", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);

  // No file under a final name is partial.
  for (const auto& n : cm->InboundFiles()) {
    if (n.size() > 4 && n.substr(n.size() - 4) == ".pkt") {
      std::string err;
      auto p = qvtest::parsePacket(qvtest::readAll(cm->inbound() + "/" + n), &err);
      EXPECT_EQ(err, "") << n << " after a kill at " << delay << " ms";
    }
  }
  auto r = qvtest::runProgram(QV_BINARY, {"c.yaml"}, dir.path());
  ASSERT_EQ(r.status, 0);
  auto toss = cm->Toss();
  ASSERT_TRUE(toss);
  for (const auto& n : cm->InboundFiles())
    EXPECT_NE(n.substr(n.size() - 4), ".bad") << n << "\n" << toss->output;
  auto msgs = cm->ReadArea("NEWS.TEST");
  ASSERT_TRUE(msgs) << toss->output;
  std::set<std::string> subjects;
  for (const auto& m : *msgs) subjects.insert(m.subject());
  EXPECT_EQ(subjects.size(), static_cast<std::size_t>(kItems)) << "killed at " << delay << " ms";
  if (auto bad = cm->ReadArea("BAD")) {
    for (const auto& m : *bad) {
      // Only duplicates of messages that did arrive before the kill.
      EXPECT_TRUE(subjects.count(m.subject())) << m.subject();
    }
  }
}

}  // namespace
