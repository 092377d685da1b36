// The run of one feed, in process, against a feed served on loopback: items
// dated in the future, the lock of the timestamp file, a stop request, and
// a failure in the middle of the items.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "app/config.h"
#include "app/run.h"
#include "base/log.h"
#include "../e2e/feedserver.h"
#include "../e2e/pktread.h"
#include "../e2e/process.h"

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
  std::vector<std::string> run(app::runTuning tuning = {}) {
    const std::string logPath = dir / "q.log";
    int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    base::setLogFd(fd);
    std::latch done(1);
    app::doFeed(cfg, cfg.Feeds[0], done, tuning);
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
                     line("Item \"Two days & more\" dated 2026-01-12 12:00:00 +0000 +0000 is more than a day in the "
                          "future: held back for a later run"),
                     line("Item \"Bogus year\" dated 2036-01-10 12:00:00 +0000 +0000 is more than a day in the "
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
                       line("Warning: the stored time Thu, 10 Jan 2036 12:00:00 +0000 is more than a day in the "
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
  EXPECT_EQ(log[3], line("Item \"T0\" dated 2036-01-10 12:00:00 +0000 +0000 is more than a day in the future: "
                         "held back for a later run"));
  EXPECT_EQ(log[22].rfind(line("Item \"T19\" dated"), 0), 0u) << log[22];
  EXPECT_EQ(log[23], line("5 more items are more than a day in the future: held back for a later run"));
  EXPECT_EQ(log[24], line("Processed 1 items"));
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
