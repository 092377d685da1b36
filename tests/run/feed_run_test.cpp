// The run of one feed, in process, against a feed served on loopback: items
// dated in the future, the lock of the timestamp file, a stop request, a
// failure in the middle of the items, and undated items.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "../e2e/feedserver.h"
#include "../e2e/pktread.h"
#include "../e2e/process.h"
#include "app/config/config.h"
#include "app/run/run.h"
#include "app/state/seen_file.h"
#include "app/state/undated.h"
#include "base/log.h"

namespace {

using qvtest::FeedItem;

// Items one minute apart from 2026-01-05 00:00 UTC on, titled "Item <i>".
std::vector<FeedItem> numbered(int n) {
  std::vector<FeedItem> out;
  for (int i = 0; i < n; ++i) {
    char date[64];
    snprintf(date, sizeof date, "Mon, 05 Jan 2026 00:%02d:00 +0000", i);
    out.push_back({"Item " + std::to_string(i), "http://h/" + std::to_string(i), "", date,
                   "&lt;p&gt;Body " + std::to_string(i) + "&lt;/p&gt;"});
  }
  return out;
}

class FeedRun : public ::testing::Test {
 protected:
  void SetUp() override { ::mkdir((dir / "in").c_str(), 0755); }

  // One feed into both sinks.
  void configure(const std::string& extra = "") {
    auto c = app::decodeConfig("from_addr: 1:23/456.7\ninbound_dir: " + dir / "in" + "\n" + extra +
                               "feeds:\n  - url: " + url() + "\n    timestamp_file: " + dir / "f.ts" +
                               "\n    output_file: " + dir / "d.txt" + "\n    echo: NEWS.TEST\n");
    ASSERT_TRUE(c) << c.error().message();
    ASSERT_TRUE(c->validate());
    cfg = std::move(*c);
  }

  std::string url() const { return srv.url("/f.xml"); }
  std::string line(const std::string& msg) const { return "[" + url() + "] " + msg; }

  // Runs the feed; returns the run's log lines without their date and time.
  std::vector<std::string> run(app::RunTuning tuning = {}) {
    const std::string logPath = dir / "q.log";
    int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    base::setLogFd(fd);
    app::doFeed(cfg, cfg.Feeds[0], tuning);
    base::setLogFd(2);
    ::close(fd);
    std::vector<std::string> out;
    std::istringstream in(qvtest::readAll(logPath));
    static const std::regex stamp(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");
    for (std::string l; std::getline(in, l);) {
      EXPECT_TRUE(std::regex_search(l, stamp)) << "a log line of its own: " << l;
      out.push_back(l.size() >= 20 ? l.substr(20) : l);
    }
    return out;
  }

  std::string stamp() const { return qvtest::exists(dir / "f.ts") ? qvtest::readAll(dir / "f.ts") : ""; }

  // Subjects of the digest's entries, in order.
  std::vector<std::string> digestSubjects() const {
    std::vector<std::string> out;
    if (!qvtest::exists(dir / "d.txt")) return out;
    std::istringstream in(qvtest::readAll(dir / "d.txt"));
    for (std::string l; std::getline(in, l);)
      if (l.rfind("Subj: ", 0) == 0) out.push_back(l.substr(6));
    return out;
  }

  // Subjects of every message in the inbound directory; every file must be
  // a whole packet under its final name.
  std::vector<std::string> packetSubjects() const {
    std::vector<std::string> out;
    for (const auto& name : qvtest::listDir(dir / "in")) {
      EXPECT_EQ(name.substr(name.size() - 4), ".pkt") << "left behind: " << name;
      std::string err;
      auto p = qvtest::parsePacket(qvtest::readAll(dir / ("in/" + name)), &err);
      EXPECT_EQ(err, "") << name;
      EXPECT_TRUE(p.terminated) << name;
      for (const auto& m : p.messages) out.push_back(m.subj);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  qvtest::TempDir dir;
  qvtest::FeedServer srv;
  app::config cfg;
};

std::vector<std::string> subjects(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back("Item " + std::to_string(i));
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// An item dated more than a day after the run's start does not move the
// stored time there; it waits for the first run at which it is no longer
// that far ahead.
TEST_F(FeedRun, ItemsFarInTheFutureAreHeldBack) {
  srv.set("/f.xml", qvtest::rss({
                        {"Past", "http://h/a", "", "Sat, 10 Jan 2026 11:00:00 +0000", "a"},
                        {"Soon", "http://h/b", "", "Sun, 11 Jan 2026 00:00:00 +0000", "b"},
                        {"Two days &amp; more", "http://h/c", "", "Mon, 12 Jan 2026 12:00:00 +0000", "c"},
                        {"Bogus\nyear", "http://h/d", "", "Thu, 10 Jan 2036 12:00:00 +0000", "d"},
                    }));
  configure();
  const base::Time start = base::fromCivil(2026, 1, 10, 12, 0, 0, 0, 0, "UTC");
  auto log = run({.start = start});
  EXPECT_EQ(log, (std::vector<std::string>{
                     line("Fetching.."),
                     log.at(1),
                     line("Will process all available items for the feed"),
                     line("Item \"Two days & more\" dated 2026-01-12 12:00:00 +0000 is more than a day in the "
                          "future: held back for a later run"),
                     line("Item \"Bogus year\" dated 2036-01-10 12:00:00 +0000 is more than a day in the "
                          "future: held back for a later run"),
                     line("Processed 2 items"),
                 }));
  EXPECT_EQ(stamp(), "Sun, 11 Jan 2026 00:00:00 +0000\n");
  EXPECT_EQ(digestSubjects(), (std::vector<std::string>{"Past", "Soon"}));

  // A day and an hour later the third item is due; the fourth still waits.
  base::Time later = start;
  later.sec += 25 * 3600;
  log = run({.start = later});
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2], line("Processed 1 items"));
  EXPECT_EQ(stamp(), "Mon, 12 Jan 2026 12:00:00 +0000\n");
  EXPECT_EQ(digestSubjects(), (std::vector<std::string>{"Past", "Soon", "Two days & more"}));
  EXPECT_EQ(packetSubjects(), (std::vector<std::string>{"Past", "Soon", "Two days & more"}));

  // A stored time that is itself far ahead (written by an older version, or
  // by hand) is reported at every run.
  dir.write("f.ts", "Thu, 10 Jan 2036 12:00:00 +0000\n");
  for (int i = 0; i < 2; ++i) {
    log = run({.start = later});
    EXPECT_EQ(log, (std::vector<std::string>{
                       line("Fetching.."),
                       line("Warning: the stored time 2036-01-10 12:00:00 +0000 is more than a day in the "
                            "future; items dated before it are skipped"),
                       line("No new items"),
                   }));
  }
}

// A feed of bogus dates names the first 20 items it holds back, and counts
// the others.
TEST_F(FeedRun, ManyHeldBackItemsAreCounted) {
  std::vector<FeedItem> items;
  for (int i = 0; i < 25; ++i)
    items.push_back({"T" + std::to_string(i), "http://h/" + std::to_string(i), "",
                     "Thu, 10 Jan 2036 12:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00 +0000", "x"});
  items.push_back({"Now", "http://h/now", "", "Sat, 10 Jan 2026 11:00:00 +0000", "x"});
  srv.set("/f.xml", qvtest::rss(items));
  configure();
  auto log = run({.start = base::fromCivil(2026, 1, 10, 12, 0, 0, 0, 0, "UTC")});
  ASSERT_EQ(log.size(), 3u + 20u + 2u);
  EXPECT_EQ(log[3], line("Item \"T0\" dated 2036-01-10 12:00:00 +0000 is more than a day in the future: "
                         "held back for a later run"));
  EXPECT_EQ(log[22].rfind(line("Item \"T19\" dated"), 0), 0u) << log[22];
  EXPECT_EQ(log[23], line("5 more items are more than a day in the future: held back for a later run"));
  EXPECT_EQ(log[24], line("Processed 1 items"));
}

// An item with no title, no text and no link is not posted, in a packet of
// its own or among others; it counts as handled, so that the stored time
// moves past it and the next run does not offer it again.
TEST_F(FeedRun, ItemsWithNothingAreNotPosted) {
  srv.set("/f.xml", qvtest::rss({
                        {"First", "http://h/1", "", "Mon, 05 Jan 2026 00:01:00 +0000", "a"},
                        {"", "", "", "Mon, 05 Jan 2026 00:02:00 +0000", " "},
                        {"", "", "", "Mon, 05 Jan 2026 00:03:00 +0000", "&lt;p&gt;&lt;/p&gt;"},
                        {"Second", "http://h/2", "", "Mon, 05 Jan 2026 00:04:00 +0000", ""},
                        {"", "", "", "Mon, 05 Jan 2026 00:05:00 +0000", ""},
                    }));
  for (const char* extra : {"", "pkt_max_messages: 1\n"}) {
    SCOPED_TRACE(extra);
    ::unlink((dir / "f.ts").c_str());
    ::unlink((dir / "d.txt").c_str());
    for (const auto& name : qvtest::listDir(dir / "in")) ::unlink((dir / ("in/" + name)).c_str());
    configure(extra);
    auto log = run();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[3], line("Not posted: 3 items with no title, no text and no link"));
    EXPECT_EQ(log[4], line("Processed 2 items"));
    EXPECT_EQ(stamp(), "Mon, 05 Jan 2026 00:05:00 +0000\n");
    EXPECT_EQ(digestSubjects(), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(packetSubjects(), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(run(), (std::vector<std::string>{line("Fetching.."), line("No new items")}));
  }
}

// The tidy layout with transliteration, as the example configuration sets
// it, on a German news feed and a podcast: the packets read back hold the
// umlauts as ae, oe, ue, no substitute byte, subjects for the items without
// a title, cut at a word, and each episode's audio after its text; the
// digest keeps the whole title.
TEST_F(FeedRun, TidySubjectsEnclosuresAndGermanText) {
  const std::string longTitle =
      "Bundesregierung f\u00F6rdert \u201EGr\u00FCne W\u00E4rme\u201C mit 3\u00A0Mrd. \u20AC "
      "\u2013 Kritik von L\u00E4ndern und Kommunen";
  srv.set("/f.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><language>de-DE</language>"
          "<item><title>  " + longTitle + " </title><link>http://h/1</link>"
          "<pubDate>Mon, 05 Jan 2026 00:01:00 +0000</pubDate>"
          "<description>&lt;p&gt;Die F\u00F6rderung \u00BBstartet\u00AB im Fr\u00FChjahr.&lt;/p&gt;</description>"
          "</item>"
          "<item><link>http://h/ep12</link><pubDate>Mon, 05 Jan 2026 00:02:00 +0000</pubDate>"
          "<description>&lt;p&gt;Folge 12: \u00DCber Tosser, Areafix und die Zukunft des Echomail-Netzes "
          "im l\u00E4ndlichen Raum.&lt;/p&gt;</description>"
          "<enclosure url=\"https://cdn.example/f12.mp3\" length=\"24312001\" type=\"audio/mpeg\"/></item>"
          "</channel></rss>");
  configure("layout: tidy\ntransliterate: true\n");
  run();
  ASSERT_EQ(digestSubjects(),
            (std::vector<std::string>{
                "Bundesregierung f\u00F6rdert \u201EGr\u00FCne W\u00E4rme\u201C mit 3 Mrd. \u20AC \u2013 Kritik "
                "von L\u00E4ndern und Kommunen",  // the no-break space is a blank like any other
                "Folge 12: \u00DCber Tosser, Areafix und die Zukunft des Echomail-Netzes..."}));
  std::vector<qvtest::PackedMsg> msgs;
  for (const auto& name : qvtest::listDir(dir / "in")) {
    std::string err;
    auto p = qvtest::parsePacket(qvtest::readAll(dir / ("in/" + name)), &err);
    ASSERT_EQ(err, "");
    for (auto& m : p.messages) msgs.push_back(std::move(m));
  }
  ASSERT_EQ(msgs.size(), 2u);
  std::sort(msgs.begin(), msgs.end(), [](const auto& a, const auto& b) { return a.subj < b.subj; });
  EXPECT_EQ(msgs[0].subj, "Bundesregierung foerdert \"Gruene Waerme\" mit 3 Mrd. EUR - Kritik von...");
  EXPECT_EQ(msgs[0].lines.at(0), "Die Foerderung >>startet<< im Fruehjahr.");
  EXPECT_EQ(msgs[1].subj, "Folge 12: Ueber Tosser, Areafix und die Zukunft des Echomail-Netzes...");
  EXPECT_EQ(msgs[1].lines.at(0),
            "Folge 12: Ueber Tosser, Areafix und die Zukunft des Echomail-Netzes im laendlichen Raum.");
  EXPECT_EQ(msgs[1].lines.at(1), "");
  EXPECT_EQ(msgs[1].lines.at(2), "Enclosure: https://cdn.example/f12.mp3 (audio/mpeg, 24 MB)");
  for (const auto& m : msgs) EXPECT_EQ(m.rawText.find('\x1A'), std::string::npos) << m.subj;
}

// Two runs of one feed never overlap: the second finds the lock beside the
// timestamp file held and skips the feed without fetching it.
TEST_F(FeedRun, ASecondRunOfTheFeedIsSkipped) {
  srv.set("/f.xml", qvtest::rss(numbered(3)));
  configure();
  int held = ::open((dir / "f.ts.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(run(), (std::vector<std::string>{line("Skipped: another run is handling the feed (its lock file \"" +
                                                  dir / "f.ts.lock" + "\" is held)")}));
  EXPECT_EQ(srv.hits("/f.xml"), 0);
  EXPECT_FALSE(qvtest::exists(dir / "d.txt"));
  EXPECT_TRUE(qvtest::listDir(dir / "in").empty());
  ::close(held);

  EXPECT_EQ(run().back(), line("Processed 3 items"));
  // The lock is released at the end of the run.
  held = ::open((dir / "f.ts.lock").c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  ::close(held);
}

// A stop request (a signal) ends the run after the item being written: the
// outputs are completed and the time of what they hold is stored, so the
// next run writes nothing twice.
TEST_F(FeedRun, StopRequestCompletesWhatWasWritten) {
  srv.set("/f.xml", qvtest::rss(numbered(10)));
  configure("pkt_max_messages: 2\n");
  std::atomic<bool> stop{false};
  int seen = 0;
  auto log = run({.stop = &stop, .onArticle = [&](const app::article&) {
                    if (++seen == 3) stop = true;
                  }});
  EXPECT_EQ(log.back(), line("Stopped by a signal after 3 items"));
  EXPECT_EQ(stamp(), "Mon, 05 Jan 2026 00:02:00 +0000\n");
  EXPECT_EQ(digestSubjects(), subjects(0, 3));
  EXPECT_EQ(packetSubjects(), sorted(subjects(0, 3)));

  // A stop request gives up a fetch that is under way: the run does not
  // wait for a server that is slow to answer.
  // The server answers only once the run has returned (or after 30 s).
  stop = false;
  std::atomic<bool> returned{false}, answered{false}, answeredFirst{false};
  srv.onRequest("/f.xml", [&] {
    stop = true;
    for (int i = 0; i < 300 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    answeredFirst = !returned;
    answered = true;
  });
  log = run({.stop = &stop});
  returned = true;
  while (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  srv.onRequest("/f.xml", [] {});
  EXPECT_FALSE(answeredFirst) << "the run waited for the server";
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], line("Stopped by a signal after 0 items"));
  stop = true;

  // A run that is asked to stop before it takes an item writes nothing.
  log = run({.stop = &stop});
  EXPECT_EQ(log, (std::vector<std::string>{line("Stopped by a signal after 0 items")}));

  stop = false;
  EXPECT_EQ(run({.stop = &stop}).back(), line("Processed 7 items"));
  EXPECT_EQ(digestSubjects(), subjects(0, 10));
  EXPECT_EQ(packetSubjects(), sorted(subjects(0, 10)));
}

// A failure in the middle of the items (an exception, such as running out
// of memory on a hostile item) ends the run as a write error does: the
// outputs are completed, no unfinished packet is left, and the stored time
// stays.
TEST_F(FeedRun, FailureMidRunCompletesTheOutputs) {
  srv.set("/f.xml", qvtest::rss(numbered(10)));
  configure();
  int seen = 0;
  auto log = run({.onArticle = [&](const app::article&) {
    if (++seen == 4) throw std::runtime_error("out of room\nfor the table");
  }});
  EXPECT_EQ(log.back(), line("Internal error: out of room for the table"));
  EXPECT_EQ(stamp(), "");
  EXPECT_EQ(digestSubjects(), subjects(0, 3));
  EXPECT_EQ(packetSubjects(), sorted(subjects(0, 3)));  // finished, not left under ".pk_"
}

// Feed text quoted in a log line is one line and cut short: a title cannot
// forge a log line of another feed.
TEST_F(FeedRun, FeedTextInTheLogIsOneShortLine) {
  const std::string forged = "X\n2026/01/01 00:00:00 [http://other] Processed 5 items\r" + std::string(5000, 'y');
  srv.set("/f.xml", qvtest::rss({{forged, "http://h/a", "", "", "a"}}));
  configure();
  auto log = run();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].rfind(line("Error fetching the feed: unknown publish datetime for " + url() +
                              " feed, item X 2026/01/01 00:00:00 [http://other] Processed 5 items yyy"),
                         0),
            0u)
      << log[1];
  EXPECT_LT(log[1].size(), 2 * url().size() + 400);
  EXPECT_EQ(log[1].substr(log[1].size() - 6), "yyy...");

  srv.set("/f.xml", qvtest::rss({{forged, "http://h/a", "", "Thu, 10 Jan 2036 12:00:00 +0000", "a"}}));
  log = run({.start = base::fromCivil(2026, 1, 10, 12, 0, 0, 0, 0, "UTC")});
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[3].rfind(line("Item \"X 2026/01/01 00:00:00 [http://other] Processed 5 items yyy"), 0), 0u) << log[3];
  EXPECT_LT(log[3].size(), url().size() + 500);
}

// Undated items, run after run. Each step serves its items, runs the feed at
// its hour of 2026-01-10 (UTC) and checks the log, the digest and the seen
// file.
struct UndatedStep {
  std::vector<FeedItem> items;
  int hour;
  // The log after "Fetching.."; "$NOTS" stands for the two lines of a missing
  // timestamp file, a trailing "*" for any rest of the line.
  std::vector<std::string> log;
  std::vector<std::string> digest;  // subjects added to the digest
  std::string seen;                 // the seen file afterwards; "-": none
  std::string stamp;                // the timestamp file afterwards; "-": none
  // Before the second article is written, the inbound directory is moved
  // away (and made anew): the open packet cannot be completed.
  bool inboundVanishes = false;
  // A stop is requested with this article (1 for the first; 0: none).
  int stopAt = 0;
};

struct UndatedCase {
  const char* name;
  std::string config;  // top-level lines
  std::string seenBefore;
  std::vector<UndatedStep> steps;
};

const FeedItem kU1{"Undated one", "http://h/u1", "u-1", "", "one"};
const FeedItem kU2{"Undated two", "http://h/u2", "", "", "two"};
const FeedItem kU3{"Only a title", "", "", "", "Text &amp;amp; more"};
const FeedItem kU4{"Undated four", "http://h/u4", "u-4", "", "four"};
const FeedItem kD1{"Dated one", "http://h/d1", "", "Mon, 05 Jan 2026 00:00:00 +0000", "d"};
const FeedItem kD2{"Dated two", "http://h/d2", "", "Mon, 05 Jan 2026 00:01:00 +0000", "d"};
const std::string kU3Id = "sha256:d7985574f2d8d9c018202347155b433a36708746c584ee122e4a92b80097c1bc";
const std::string kD1Stamp = "Mon, 05 Jan 2026 00:00:00 +0000\n";
const std::string kD2Stamp = "Mon, 05 Jan 2026 00:01:00 +0000\n";

// Lines "<prefix>0\n" to "<prefix><n-1>\n", leaving out `skip`.
std::string numberedLines(const std::string& prefix, std::size_t n, std::size_t skip = SIZE_MAX) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    if (i != skip) out += prefix + std::to_string(i) + "\n";
  return out;
}

// The identities of a seen file, one per line.
std::string seenIds(const std::string& path) {
  auto f = app::loadSeenFile(path);
  if (!f) return f.error().message();
  std::string out;
  for (const auto& e : f->entries) out += e.id + "\n";
  return out;
}

std::vector<FeedItem> undatedLinks(std::size_t n) {
  std::vector<FeedItem> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back({"L" + std::to_string(i), "http://h/" + std::to_string(i), "", "", "x"});
  return out;
}

const UndatedCase kUndatedCases[] = {
    {"by default an undated item fails the feed", "", "",
     {{{kD1, kU1}, 12, {"Error fetching the feed: unknown publish datetime for $URL feed, item Undated one"}, {},
       "-", "-"}}},
    {"likewise with undated: refuse", "undated: refuse\n", "",
     {{{kU2, kD1}, 12, {"Error fetching the feed: unknown publish datetime for $URL feed, item Undated two"}, {},
       "-", "-"}}},
    {"new once, after the dated items, then seen", "undated: first_seen\n", "",
     // The same item twice in the feed is written once. The undated items
     // share the run's start: they come in reverse document order (feeds
     // list their newest first).
     {{{kU1, kD2, kU2, kD1, kU3, kU1}, 12, {"$NOTS", "3 of 3 undated items are new", "Processed 5 items"},
       {"Dated one", "Dated two", "Only a title", "Undated two", "Undated one"},
       "http://h/d1\nhttp://h/d2\n" + kU3Id + "\nhttp://h/u2\nu-1\n", kD2Stamp},
      {{kU1, kD2, kU2, kD1, kU3}, 13, {"0 of 3 undated items are new", "No new items"}, {},
       "http://h/d1\nhttp://h/d2\n" + kU3Id + "\nhttp://h/u2\nu-1\n", kD2Stamp},
      // Those gone from the feed stay in the file, after the feed's.
      {{kU4, kU2, kU3, kD2, kD1}, 14, {"1 of 3 undated items is new", "Processed 1 items"}, {"Undated four"},
       "http://h/d1\nhttp://h/d2\nhttp://h/u2\n" + kU3Id + "\nu-4\nu-1\n", kD2Stamp}}},
    {"a packet not completed leaves the seen file, so the items come again", "undated: first_seen\n", "",
     {{{kD1, kU1}, 12, {"$NOTS", "1 of 1 undated item is new", "Processed 2 items"}, {"Dated one", "Undated one"},
       "http://h/d1\nu-1\n", kD1Stamp},
      {{kD1, kU1, kD2, kU2}, 13,
       {"1 of 2 undated items is new", "Failed to complete pkt: rename *", "Processed 2 items"},
       {"Dated two", "Undated two"}, "http://h/d1\nu-1\n", kD1Stamp, true},
      {{kD1, kU1, kD2, kU2}, 14, {"1 of 2 undated items is new", "Processed 2 items"}, {"Dated two", "Undated two"},
       "http://h/d1\nu-1\nhttp://h/d2\nhttp://h/u2\n", kD2Stamp}}},
    {"a stop request keeps the items written", "undated: first_seen\n", "",
     {{{kD1, kU1, kU2}, 12, {"$NOTS", "2 of 2 undated items are new", "Stopped by a signal after 2 items"},
       {"Dated one", "Undated two"}, "http://h/d1\nhttp://h/u2\n", kD1Stamp, false, 2},
      {{kD1, kU1, kU2}, 13, {"1 of 2 undated items is new", "Processed 1 items"}, {"Undated one"},
       "http://h/d1\nhttp://h/u2\nu-1\n", kD1Stamp}}},
    // A file of undated items alone, as written before the file kept times.
    {"the file keeps the feed's items, then the others", "undated: first_seen\n", numberedLines("old-", 4096),
     {{{{"Old five", "http://h/o5", "old-5", "", "x"}, kU4}, 12,
       {"$NOTS", "1 of 2 undated items is new", "Processed 1 items"}, {"Undated four"},
       "old-5\nu-4\n" + numberedLines("old-", 4096, 5), "-"}}},
    {"a feed of many undated items: none is left aside", "undated: first_seen\n", numberedLines("http://h/", 4096),
     {{undatedLinks(4098), 12, {"$NOTS", "2 of 4098 undated items are new", "Processed 2 items"}, {"L4097", "L4096"},
       numberedLines("http://h/", 4096) + "http://h/4097\nhttp://h/4096\n", "-"}}},
};

TEST_F(FeedRun, UndatedItems) {
  for (const UndatedCase& c : kUndatedCases) {
    SCOPED_TRACE(c.name);
    for (const std::string sub : {"in", "gone"})
      for (const std::string& f : qvtest::listDir(dir / sub)) std::remove((dir / (sub + "/" + f)).c_str());
    for (const std::string& f : qvtest::listDir(dir.path()))
      if (f != "in") std::remove((dir / f).c_str());
    if (!c.seenBefore.empty()) dir.write("f.ts.seen", c.seenBefore);
    configure(c.config);
    std::vector<std::string> digest, packets;
    int step = 0;
    for (const UndatedStep& s : c.steps) {
      SCOPED_TRACE("step " + std::to_string(++step));
      srv.set("/f.xml", qvtest::rss(s.items));
      std::atomic<bool> stop{false};
      app::RunTuning tuning{.stop = &stop, .start = base::fromCivil(2026, 1, 10, s.hour, 0, 0, 0, 0, "UTC")};
      int articles = 0;
      tuning.onArticle = [&](const app::article&) {
        ++articles;
        if (articles == s.stopAt) stop = true;
        if (articles == 2 && s.inboundVanishes) {
          ASSERT_EQ(::rename((dir / "in").c_str(), (dir / "gone").c_str()), 0);
          ASSERT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
        }
      };
      std::vector<std::string> want;
      for (const std::string& l : s.log) {
        if (l == "$NOTS") {
          want.push_back(
              line("Error reading timestamp for the feed: open " + dir / "f.ts" + ": No such file or directory"));
          want.push_back(line("Will process all available items for the feed"));
        } else {
          std::string text = l;
          if (auto at = text.find("$URL"); at != std::string::npos) text.replace(at, 4, url());
          want.push_back(line(text));
        }
      }
      std::vector<std::string> log = run(tuning);
      ASSERT_FALSE(log.empty());
      log.erase(log.begin());  // "Fetching.."
      ASSERT_EQ(log.size(), want.size()) << ::testing::PrintToString(log);
      for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i].back() == '*') EXPECT_EQ(log[i].rfind(want[i].substr(0, want[i].size() - 1), 0), 0u) << log[i];
        else EXPECT_EQ(log[i], want[i]);
      }
      digest.insert(digest.end(), s.digest.begin(), s.digest.end());
      // The inbound moved away takes its packets with it.
      if (s.inboundVanishes) packets.clear();
      else packets.insert(packets.end(), s.digest.begin(), s.digest.end());
      EXPECT_EQ(digestSubjects(), digest);
      const std::string seen = dir / "f.ts.seen";
      EXPECT_EQ(qvtest::exists(seen) ? seenIds(seen) : "-", s.seen);
      EXPECT_EQ(qvtest::exists(dir / "f.ts") ? stamp() : "-", s.stamp);
      EXPECT_FALSE(qvtest::exists(seen + ".tmp"));
    }
    // Every item written reached a completed packet too, but for those of
    // the packet that could not be completed (and the inbound moved away).
    EXPECT_EQ(packetSubjects(), sorted(packets));
  }
}

// An undated item is dated with the run's start, and its MSGID is the same
// at every run that writes it.
TEST_F(FeedRun, UndatedItemsAreDatedWithTheRunsStart) {
  srv.set("/f.xml", qvtest::rss({kU1}));
  configure("undated: first_seen\n");
  std::vector<std::string> msgids;
  for (int hour : {12, 13}) {
    std::remove((dir / "f.ts.seen").c_str());
    for (const std::string& f : qvtest::listDir(dir / "in")) std::remove((dir / ("in/" + f)).c_str());
    EXPECT_EQ(run({.start = base::fromCivil(2026, 1, 10, hour, 30, 0, 0, 0, "UTC")}).back(), line("Processed 1 items"));
    const auto names = qvtest::listDir(dir / "in");
    ASSERT_EQ(names.size(), 1u);
    std::string err;
    const auto pkt = qvtest::parsePacket(qvtest::readAll(dir / ("in/" + names[0])), &err);
    ASSERT_EQ(pkt.messages.size(), 1u) << err;
    EXPECT_EQ(pkt.messages[0].date, hour == 12 ? "10 Jan 26  12:30:00" : "10 Jan 26  13:30:00");
    for (const auto& k : pkt.messages[0].kludges)
      if (k.rfind("MSGID: ", 0) == 0) msgids.push_back(k);
  }
  ASSERT_EQ(msgids.size(), 2u);
  EXPECT_EQ(msgids[0], msgids[1]);
  EXPECT_NE(qvtest::readAll(dir / "d.txt").find("Date: 2026-01-10 13:30:00 +0000 UTC\nSubj: Undated one\n"),
            std::string::npos);
}

}  // namespace

// With "body: content" the articles carry the item's full content; an item
// without one keeps its description.
TEST_F(FeedRun, BodyFromTheFullContent) {
  srv.set("/f.xml",
          "<rss xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel>"
          "<item><title>Full</title><pubDate>Mon, 05 Jan 2026 00:01:00 +0000</pubDate>"
          "<description>Teaser only</description>"
          "<content:encoded><![CDATA[<p>The whole article text.</p>]]></content:encoded></item>"
          "<item><title>Short</title><pubDate>Mon, 05 Jan 2026 00:02:00 +0000</pubDate>"
          "<description>&lt;p&gt;Just a description&lt;/p&gt;</description></item></channel></rss>");
  for (const char* body : {"description", "content"}) {
    ::unlink((dir / "f.ts").c_str());
    ::unlink((dir / "d.txt").c_str());
    configure(std::string("body: ") + body + "\n");
    run();
    const std::string digest = qvtest::readAll(dir / "d.txt");
    const bool content = std::string(body) == "content";
    EXPECT_EQ(digest.find("The whole article text.") != std::string::npos, content) << body;
    EXPECT_EQ(digest.find("Teaser only") != std::string::npos, !content) << body;
    EXPECT_NE(digest.find("Just a description"), std::string::npos) << body;
  }
  std::string text;
  for (const auto& name : qvtest::listDir(dir / "in")) {
    std::string err;
    auto p = qvtest::parsePacket(qvtest::readAll(dir / ("in/" + name)), &err);
    for (const auto& m : p.messages)
      for (const auto& l : m.lines) text += l + "\n";
  }
  EXPECT_NE(text.find("The whole article text."), std::string::npos);
}
