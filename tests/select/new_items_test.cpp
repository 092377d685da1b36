// Which items a run posts and what it stores, run after run, against a feed
// served on loopback: the choice by identity ("new_items: unseen"), the
// check that the state can be stored before anything is posted, catching up,
// the cap per run, the progress stored as packets finish (a kill in the
// middle of a run), and the order in which the tosser files the messages.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <regex>
#include <sstream>

#include "../e2e/feedserver.h"
#include "../e2e/pktread.h"
#include "../e2e/process.h"
#include "app/config/config.h"
#include "app/run/run.h"
#include "app/state/seen_file.h"
#include "base/log.h"
#include "tests/support/crashmail.h"

namespace {

using qvtest::FeedItem;

// 2026-01-10 at `hour`:`minute` UTC.
base::Time at(int hour, int minute = 0) { return base::fromCivil(2026, 1, 10, hour, minute, 0, 0, 0, "UTC"); }

// The RSS date of 2026-01-10 `hour`:`minute` UTC; hours past 23 run on.
std::string date(int hour, int minute = 0) {
  char out[64];
  std::snprintf(out, sizeof out, "%s, %02d Jan 2026 %02d:%02d:00 +0000", hour >= 24 ? "Sun" : "Sat", 10 + hour / 24,
                hour % 24, minute);
  return out;
}

FeedItem item(const std::string& title, const std::string& pubDate) {
  return {title, "http://h/" + title, "", pubDate, "Body of " + title};
}

class NewItems : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(dir.path().c_str(), 0755);
    ::mkdir((dir / "in").c_str(), 0777);
    ::mkdir((dir / "state").c_str(), 0755);
    ::mkdir((dir / "out").c_str(), 0777);
  }

  // One feed into the digest and packets; `top` and `perFeed` add lines.
  void configure(const std::string& top = "", const std::string& perFeed = "", const std::string& inbound = "") {
    auto c = app::decodeConfig("from_addr: 1:23/456.7\ninbound_dir: " + (inbound.empty() ? dir / "in" : inbound) +
                               "\n" + top + "feeds:\n  - url: " + url() + "\n    timestamp_file: " + ts() +
                               "\n    output_file: " + dir / "out/d.txt" + "\n    echo: NEWS.TEST\n" + perFeed);
    ASSERT_TRUE(c) << c.error().message();
    ASSERT_TRUE(c->validate());
    cfg = std::move(*c);
  }

  std::string url() const { return srv.url("/f.xml"); }
  std::string ts() const { return dir / "state/f.ts"; }
  std::string line(const std::string& msg) const { return "[" + url() + "] " + msg; }

  // Runs the feed (in a child process when `child` is set: it may end
  // itself mid-run); returns the log lines without their date and time.
  std::vector<std::string> run(app::RunTuning tuning, const std::function<void()>& child = nullptr) {
    const std::string logPath = dir / "q.log";
    int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (child) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        base::setLogFd(fd);
        child();
        app::doFeed(cfg, cfg.Feeds[0], tuning);
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
    } else {
      base::setLogFd(fd);
      app::doFeed(cfg, cfg.Feeds[0], tuning);
      base::setLogFd(2);
    }
    ::close(fd);
    std::vector<std::string> out;
    std::istringstream in(qvtest::readAll(logPath));
    for (std::string l; std::getline(in, l);) out.push_back(l.size() >= 20 ? l.substr(20) : l);
    return out;
  }
  std::vector<std::string> runAt(const base::Time& start) { return run({.start = start}); }

  // Subjects of the digest's entries, in order.
  std::vector<std::string> digest() const {
    std::vector<std::string> out;
    std::istringstream in(qvtest::readAll(dir / "out/d.txt"));
    for (std::string l; std::getline(in, l);)
      if (l.rfind("Subj: ", 0) == 0) out.push_back(l.substr(6));
    return out;
  }

  // Subjects of the messages in finished packets, in the order of the
  // packets' names and of the messages in them.
  std::vector<std::string> packets() const { return packetsIn(dir / "in"); }
  static std::vector<std::string> packetsIn(const std::string& inbound) {
    std::vector<std::string> out;
    for (const auto& name : qvtest::listDir(inbound)) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".pkt") continue;
      std::string err;
      auto p = qvtest::parsePacket(qvtest::readAll(inbound + "/" + name), &err);
      EXPECT_EQ(err, "") << name;
      for (const auto& m : p.messages) out.push_back(m.subj);
    }
    return out;
  }

  qvtest::TempDir dir;
  qvtest::FeedServer srv;
  app::config cfg;
};

// One run of a sequence: the feed it is served, its start, and the subjects
// it adds to the digest.
struct Step {
  std::vector<FeedItem> items;
  base::Time start;
  std::vector<std::string> posted;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

// The faults of the choice by date, each mended by the choice by identity.
TEST_F(NewItems, ByIdentityNothingLostNothingTwice) {
  const FeedItem a = item("A", date(10)), b = item("B", date(11));
  const FeedItem late = item("Late", date(9));
  const FeedItem ahead = item("Ahead", date(12 + 20));
  const FeedItem next = item("Next", date(13));
  const FeedItem undated = item("U", "");
  const Case cases[] = {
      {"a late or back-dated item is posted",
       {{{b, a}, at(12), {"A", "B"}}, {{late, b, a}, at(13), {"Late"}}, {{late, b, a}, at(14), {}}}},
      {"an item 20 hours ahead hides nothing",
       {{{ahead, b, a}, at(12), {"A", "B", "Ahead"}}, {{next, ahead, b, a}, at(14), {"Next"}}}},
      {"a feed dated by day: every post of the day, oldest first",
       {{{item("One", "2026-01-10")}, at(12), {"One"}},
        {{item("Three", "2026-01-10"), item("Two", "2026-01-10"), item("One", "2026-01-10")}, at(18),
         {"Two", "Three"}}}},
      {"a feed dated at the request: posted once, oldest first",
       {{{item("X2", date(12)), item("X1", date(12))}, at(12), {"X1", "X2"}},
        {{item("X2", date(13)), item("X1", date(13))}, at(13), {}},
        {{item("X3", date(14)), item("X2", date(14)), item("X1", date(14))}, at(14), {"X3"}}}},
      {"a feed without items at first, then a late one",
       {{{}, at(12), {}}, {{late}, at(13), {"Late"}}}},
      {"a date that appears or disappears",
       {{{undated, a}, at(12), {"A", "U"}},
        {{item("U", date(12, 30)), item("A", "")}, at(13), {}},
        {{undated, a}, at(14), {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string sub : {"in", "state", "out"})
      for (const std::string& f : qvtest::listDir(dir / sub)) std::remove((dir / (sub + "/" + f)).c_str());
    configure("new_items: unseen\n");
    std::vector<std::string> want;
    int n = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE("step " + std::to_string(++n));
      srv.set("/f.xml", qvtest::rss(s.items));
      const auto log = runAt(s.start);
      want.insert(want.end(), s.posted.begin(), s.posted.end());
      EXPECT_EQ(digest(), want) << ::testing::PrintToString(log);
      EXPECT_EQ(log.back(), s.posted.empty() ? line("No new items")
                                             : line("Processed " + std::to_string(s.posted.size()) + " items"));
    }
    // Every run stores a time, also for a feed whose items are all undated.
    EXPECT_TRUE(qvtest::exists(ts()));
    std::vector<std::string> inPackets = packets();
    std::sort(inPackets.begin(), inPackets.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(inPackets, want);
  }
}

// The seen file keeps the identities still in the feed and those that left
// it within 90 days; an unchanged feed leaves the file alone.
TEST_F(NewItems, IdentitiesThatLeftAreKeptForNinetyDays) {
  configure("new_items: unseen\n");
  const std::string seen = ts() + ".seen";
  auto inode = [&] {
    struct stat st {};
    ::stat(seen.c_str(), &st);
    return st.st_ino;
  };
  auto days = [](int n) {
    base::Time t = at(12);
    t.sec += n * 86400LL;
    return t;
  };
  const FeedItem a = item("A", date(10)), b = item("B", date(11));
  srv.set("/f.xml", qvtest::rss({b, a}));
  EXPECT_EQ(runAt(days(0)).back(), line("Processed 2 items"));
  const auto first = inode();
  EXPECT_EQ(runAt(days(0)).back(), line("No new items"));
  EXPECT_EQ(inode(), first) << "nothing changed, nothing written";

  srv.set("/f.xml", qvtest::rss({b}));
  runAt(days(30));
  EXPECT_NE(qvtest::readAll(seen).find("http://h/A\t"), std::string::npos);
  srv.set("/f.xml", qvtest::rss({b, a}));
  EXPECT_EQ(runAt(days(31)).back(), line("No new items")) << "back within the retention";

  srv.set("/f.xml", qvtest::rss({b}));
  runAt(days(31 + 91));
  EXPECT_EQ(qvtest::readAll(seen).find("http://h/A\t"), std::string::npos) << qvtest::readAll(seen);
  EXPECT_NE(qvtest::readAll(seen).find("http://h/B\t"), std::string::npos);
  EXPECT_EQ(digest(), (std::vector<std::string>{"A", "B"}));
}

// A feed of undated items alone gets a timestamp file too, so that its
// later runs do not report a missing one.
TEST_F(NewItems, AFeedOfUndatedItemsGetsATimestampFile) {
  configure("new_items: unseen\n");
  srv.set("/f.xml", qvtest::rss({item("U2", ""), item("U1", "")}));
  auto log = runAt(at(12));
  EXPECT_EQ(log.back(), line("Processed 2 items"));
  EXPECT_EQ(qvtest::readAll(ts()), "Sat, 10 Jan 2026 12:00:00 +0000\n");
  EXPECT_EQ(digest(), (std::vector<std::string>{"U1", "U2"}));
  log = runAt(at(13));
  EXPECT_EQ(log, (std::vector<std::string>{line("Fetching.."), line("0 of 2 items are new"), line("No new items")}));
}

// The same feeds chosen by date keep today's rule: the late item is lost.
TEST_F(NewItems, ByDateTheStoredTimeDecides) {
  configure();
  srv.set("/f.xml", qvtest::rss({item("B", date(11)), item("A", date(10))}));
  runAt(at(12));
  srv.set("/f.xml", qvtest::rss({item("Late", date(9)), item("B", date(11)), item("A", date(10))}));
  EXPECT_EQ(runAt(at(13)).back(), line("No new items"));
  EXPECT_EQ(digest(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(qvtest::readAll(ts()), "Sat, 10 Jan 2026 11:00:00 +0000\n");
  EXPECT_FALSE(qvtest::exists(ts() + ".seen"));
}

// A switch from the choice by date to the one by identity posts nothing
// again: the items at or before the stored time count as seen.
TEST_F(NewItems, SwitchingToIdentityPostsNothingTwice) {
  configure();
  srv.set("/f.xml", qvtest::rss({item("B", date(11)), item("A", date(10))}));
  runAt(at(12));
  configure("new_items: unseen\n");
  srv.set("/f.xml", qvtest::rss({item("C", date(12)), item("B", date(11)), item("A", date(10))}));
  EXPECT_EQ(runAt(at(13)).back(), line("Processed 1 items"));
  srv.set("/f.xml", qvtest::rss({item("Late", date(9)), item("C", date(12)), item("B", date(11))}));
  EXPECT_EQ(runAt(at(14)).back(), line("Processed 1 items"));
  EXPECT_EQ(digest(), (std::vector<std::string>{"A", "B", "C", "Late"}));
}

// Switching the choice of new items back and forth posts nothing twice, with
// and without undated items kept; in the choice by date with undated items
// kept, an item is not posted again when its date appears or disappears.
TEST_F(NewItems, SwitchingChoicesAndChangingDatesPostNothingTwice) {
  const FeedItem a = item("A", date(10)), b = item("B", date(11)), u = item("U", "");
  struct Run {
    std::string config;
    std::vector<FeedItem> items;
    std::vector<std::string> posted;
  };
  const std::string unseen = "new_items: unseen\n", newer = "undated: first_seen\n",
                    both = "new_items: unseen\nundated: first_seen\n";
  const struct {
    const char* name;
    std::vector<Run> runs;
  } cases[] = {
      {"unseen, newer, unseen",
       {{unseen, {b, a}, {"A", "B"}},
        {"", {item("C", date(12)), b, a}, {"C"}},
        {unseen, {item("D", date(13)), item("C", date(12)), b, a}, {"D"}}}},
      // By identity an undated item moves the stored time to the run's start.
      {"unseen, newer with undated items, unseen",
       {{both, {u, b, a}, {"A", "B", "U"}},
        {newer, {item("V", ""), u, item("C", date(13)), b, a}, {"C", "V"}},
        {both, {item("W", ""), item("V", ""), u, item("C", date(13)), b}, {"W"}}}},
      {"newer with undated items, unseen, newer",
       {{newer, {u, b, a}, {"A", "B", "U"}},
        {both, {u, item("C", date(12)), b, a}, {"C"}},
        {newer, {item("V", ""), u, item("C", date(12)), b, a}, {"V"}}}},
      {"newer with undated items: a date that appears, then disappears",
       {{newer, {u, a}, {"A", "U"}},
        {newer, {item("U", date(12, 30)), a}, {}},
        {newer, {u, item("A", "")}, {}},
        {newer, {item("U", date(14)), item("A", date(14))}, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string sub : {"in", "state", "out"})
      for (const std::string& f : qvtest::listDir(dir / sub)) std::remove((dir / (sub + "/" + f)).c_str());
    std::vector<std::string> want;
    int hour = 12;
    for (const Run& r : c.runs) {
      SCOPED_TRACE(r.config + " at " + std::to_string(hour));
      configure(r.config);
      srv.set("/f.xml", qvtest::rss(r.items));
      const auto log = runAt(at(hour++, 45));
      want.insert(want.end(), r.posted.begin(), r.posted.end());
      EXPECT_EQ(digest(), want) << ::testing::PrintToString(log);
    }
  }
}

// An item is the same when its GUID or its link matches one remembered, in
// the form two addresses of one page share; a GUID or link that two items
// carry at once names neither, and other paths or queries stay different.
TEST_F(NewItems, IdentitySurvivesASitesChanges) {
  auto it = [](const std::string& title, const std::string& link, const std::string& guid, int hour) {
    return FeedItem{title, link, guid, date(hour), "Body of " + title};
  };
  const struct {
    const char* name;
    std::vector<FeedItem> before, after;
    std::vector<std::string> posted;  // by the second run
  } cases[] = {
      {"a move to https with permalink GUIDs",
       {it("A", "http://www.x.org/a", "http://www.x.org/a", 10), it("B", "http://www.x.org/b", "http://www.x.org/b", 11)},
       {it("A", "https://x.org/a#top", "https://x.org/a", 10), it("B", "https://x.org:443/b", "https://x.org/b", 11),
        it("C", "https://x.org/c", "https://x.org/c", 9)},
       {"C"}},
      {"a new GUID scheme, the links kept",
       {it("A", "http://x.org/a", "old-1", 10), it("B", "http://x.org/b", "old-2", 11)},
       {it("A", "http://x.org/a", "tag:x.org,1", 10), it("B", "http://x.org/b", "tag:x.org,2", 11)},
       {}},
      {"every item links to the home page",
       {it("A", "http://x.org/", "", 10)},
       {it("A", "http://x.org/", "", 10), it("B", "http://x.org/", "", 11), it("C", "http://x.org/", "", 9)},
       // The first item was remembered by the link it no longer has alone:
       // it comes again rather than hiding the others.
       {"C", "A", "B"}},
      {"a link that another item carried before, now with a GUID of its own",
       {it("A", "http://x.org/a", "g-a", 10)},
       {it("A", "http://x.org/a2", "g-a", 10), it("N", "http://x.org/a", "g-n", 11)},
       {"N"}},
      {"paths and queries that differ",
       {it("A", "http://x.org/a?id=1", "", 10), it("P", "http://x.org/p", "", 10)},
       {it("A", "http://x.org/a?id=1", "", 10), it("A2", "http://x.org/a?id=2", "", 11),
        it("P", "http://x.org/p", "", 10), it("P2", "http://x.org/P", "", 12), it("P3", "http://x.org/p/", "", 13)},
       {"A2", "P2", "P3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string sub : {"in", "state", "out"})
      for (const std::string& f : qvtest::listDir(dir / sub)) std::remove((dir / (sub + "/" + f)).c_str());
    configure("new_items: unseen\n");
    srv.set("/f.xml", qvtest::rss(c.before));
    runAt(at(20));
    const std::size_t first = digest().size();
    EXPECT_EQ(first, c.before.size());
    srv.set("/f.xml", qvtest::rss(c.after));
    const auto log = runAt(at(21));
    const std::vector<std::string> all = digest();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end()), c.posted)
        << ::testing::PrintToString(log);
  }
}

// The seen file keeps every identity still in the feed, however many, and of
// those that left it the 20000 most recently found.
TEST_F(NewItems, TheSeenFilesBounds) {
  configure("new_items: unseen\n");
  const std::string seen = ts() + ".seen";
  std::vector<FeedItem> many;
  for (int i = 0; i < 20005; ++i) many.push_back({"T" + std::to_string(i), "http://h/" + std::to_string(i), "", "", ""});
  srv.set("/f.xml", qvtest::rss(many));
  EXPECT_EQ(run({.start = at(12), .catchUp = true}).back(), line("Caught up: 20005 items taken as posted, none posted"));
  EXPECT_EQ(*app::countSeen(seen), 20005u);
  many.insert(many.begin(), item("New", ""));
  srv.set("/f.xml", qvtest::rss(many));
  EXPECT_EQ(runAt(at(13)).back(), line("Processed 1 items"));
  EXPECT_EQ(*app::countSeen(seen), 20006u);
  EXPECT_EQ(digest(), (std::vector<std::string>{"New"}));

  // All of them leave the feed for one item; the 20000 found last stay, the
  // oldest go first.
  std::string before = "# quorvane seen items 2: every item\n";
  for (int i = 0; i < 20010; ++i) before += "gone-" + std::to_string(i) + "\t" + std::to_string(at(12).sec - i) + "\n";
  dir.write("state/f.ts.seen", before);
  srv.set("/f.xml", qvtest::rss({item("One", date(11))}));
  EXPECT_EQ(runAt(at(14)).back(), line("Processed 1 items"));
  auto file = app::loadSeenFile(seen);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->entries.size(), 20001u);
  EXPECT_EQ(file->entries[0].id, "http://h/One");
  EXPECT_EQ(file->entries[1].id, "gone-0");
  EXPECT_EQ(file->entries.back().id, "gone-19999");
}

// A stop in the middle of the items of one instant stores no time within
// it: the rest of the instant comes at the next run.
TEST_F(NewItems, AStopWithinAnInstantLosesNothing) {
  configure();
  srv.set("/f.xml", qvtest::rss({item("T3", date(2)), item("T2", date(2)), item("T1", date(1))}));
  std::atomic<bool> stop{false};
  app::RunTuning tuning{.stop = &stop, .start = at(12)};
  int articles = 0;
  tuning.onArticle = [&](const app::article&) {
    if (++articles == 2) stop = true;
  };
  EXPECT_EQ(run(tuning).back(), line("Stopped by a signal after 2 items"));
  EXPECT_EQ(qvtest::readAll(ts()), "Sat, 10 Jan 2026 01:00:00 +0000\n");
  EXPECT_EQ(runAt(at(13)).back(), line("Processed 2 items"));
  EXPECT_EQ(digest(), (std::vector<std::string>{"T1", "T2", "T2", "T3"}));
}

// Before anything is written, the run makes sure it can store its state;
// else the feed is not run and the log names the path and the cause.
TEST_F(NewItems, StateThatCannotBeStoredPostsNothing) {
  srv.set("/f.xml", qvtest::rss({item("A", date(10))}));
  configure();
  const std::string state = dir / "state";
  struct Setup {
    const char* name;
    bool lockWritable;    // the lock file exists, writable by the run
    bool lockExists;
    std::string logged;
  } setups[] = {
      {"the directory is not writable", true, true,
       "Cannot store the state of the feed: cannot write in the directory " + state + ": Permission denied"},
      {"the lock file is not writable", false, true,
       "Cannot lock the timestamp file: open " + ts() + ".lock: Permission denied"},
      {"no lock file and the directory not writable", false, false,
       "Cannot lock the timestamp file: open " + ts() + ".lock: Permission denied"},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.name);
    for (const std::string& f : qvtest::listDir(state)) std::remove((state + "/" + f).c_str());
    ::chmod(state.c_str(), 0755);
    dir.write("state/f.ts", "Sat, 10 Jan 2026 09:00:00 +0000\n");
    if (s.lockExists) {
      dir.write("state/f.ts.lock", "");
      ::chmod((ts() + ".lock").c_str(), s.lockWritable ? 0666 : 0644);
    }
    // The run may not write in the state's directory: as another user when
    // run as root (root writes anywhere), else by the directory's mode.
    const bool root = ::geteuid() == 0;
    if (!root) {
      ::chmod(state.c_str(), 0555);
      if (s.lockExists && !s.lockWritable) ::chmod((ts() + ".lock").c_str(), 0444);
    }
    const auto log = run({.start = at(12)}, [root] {
      if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    });
    ::chmod(state.c_str(), 0755);
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0], line(s.logged));
    EXPECT_FALSE(qvtest::exists(dir / "out/d.txt"));
    EXPECT_TRUE(qvtest::listDir(dir / "in").empty());
    EXPECT_EQ(qvtest::readAll(ts()), "Sat, 10 Jan 2026 09:00:00 +0000\n");
  }

  // A stale temporary file of an interrupted save is removed first.
  dir.write("state/f.ts.tmp", "half");
  dir.write("state/f.ts.seen.tmp", "half");
  EXPECT_EQ(runAt(at(12)).back(), line("Processed 1 items"));
  EXPECT_FALSE(qvtest::exists(ts() + ".tmp"));
  EXPECT_FALSE(qvtest::exists(ts() + ".seen.tmp"));
  EXPECT_EQ(qvtest::readAll(ts()), "Sat, 10 Jan 2026 10:00:00 +0000\n");
}

// --catch-up stores what the feed holds and posts nothing; the next run
// posts only what came after. Either choice of new items.
TEST_F(NewItems, CatchUpThenARunPostsOnlyWhatCameAfter) {
  for (const char* mode : {"newer", "unseen"}) {
    SCOPED_TRACE(mode);
    for (const std::string sub : {"in", "state", "out"})
      for (const std::string& f : qvtest::listDir(dir / sub)) std::remove((dir / (sub + "/" + f)).c_str());
    configure(std::string("new_items: ") + mode + "\nundated: first_seen\n");
    srv.set("/f.xml", qvtest::rss({item("U", ""), item("B", date(11)), item("A", date(10))}));
    auto log = run({.start = at(12), .catchUp = true});
    EXPECT_EQ(log.back(), line("Caught up: 3 items taken as posted, none posted"));
    EXPECT_FALSE(qvtest::exists(dir / "out/d.txt"));
    EXPECT_TRUE(qvtest::listDir(dir / "in").empty());
    // By date, the newest dated item's time; by identity, the newest handled,
    // where an undated item's date is the run's start.
    EXPECT_EQ(qvtest::readAll(ts()), std::string(mode) == "newer" ? "Sat, 10 Jan 2026 11:00:00 +0000\n"
                                                                  : "Sat, 10 Jan 2026 12:00:00 +0000\n");

    srv.set("/f.xml", qvtest::rss({item("V", ""), item("C", date(12, 30)), item("U", ""), item("B", date(11)),
                                   item("A", date(10))}));
    EXPECT_EQ(runAt(at(13)).back(), line("Processed 2 items"));
    EXPECT_EQ(digest(), (std::vector<std::string>{"C", "V"}));
  }
}

// max_items_per_run posts the oldest new items and leaves the rest, counted
// in the log, for the next runs; by date, one instant is never split.
TEST_F(NewItems, CapLeavesTheRestForTheNextRuns) {
  const std::vector<FeedItem> five = {item("E", date(5)), item("D", date(4)), item("C", date(3)),
                                      item("B", date(2)), item("A", date(1))};
  const std::vector<FeedItem> ties = {item("T4", date(4)), item("T3", date(3)), item("T2b", date(2)),
                                      item("T2a", date(2)), item("T1", date(1))};
  struct Cap {
    const char* name;
    std::string top, perFeed;
    std::vector<FeedItem> items;
    std::vector<std::vector<std::string>> runs;  // subjects per run
    std::vector<std::string> left;              // the count line of each run, "" for none
  } caps[] = {
      {"by identity", "new_items: unseen\nmax_items_per_run: 2\n", "", five,
       {{"A", "B"}, {"C", "D"}, {"E"}, {}},
       {"3 more new items are left for the next runs (max_items_per_run 2)",
        "1 more new item is left for the next runs (max_items_per_run 2)", "", ""}},
      {"by date, per feed", "", "    max_items_per_run: 2\n", five, {{"A", "B"}, {"C", "D"}, {"E"}, {}},
       {"3 more new items are left for the next runs (max_items_per_run 2)",
        "1 more new item is left for the next runs (max_items_per_run 2)", "", ""}},
      {"by date, one instant is not split", "max_items_per_run: 2\n", "", ties,
       {{"T1"}, {"T2a", "T2b"}, {"T3", "T4"}, {}},
       {"4 more new items are left for the next runs (max_items_per_run 2)",
        "2 more new items are left for the next runs (max_items_per_run 2)", "", ""}},
      {"by date, an instant larger than the cap", "max_items_per_run: 1\n", "",
       {item("S2", date(2)), item("S1", date(2))}, {{"S1", "S2"}, {}}, {"", ""}},
  };
  for (const Cap& c : caps) {
    SCOPED_TRACE(c.name);
    for (const std::string sub : {"in", "state", "out"})
      for (const std::string& f : qvtest::listDir(dir / sub)) std::remove((dir / (sub + "/" + f)).c_str());
    configure(c.top, c.perFeed);
    srv.set("/f.xml", qvtest::rss(c.items));
    std::vector<std::string> want;
    for (std::size_t r = 0; r < c.runs.size(); ++r) {
      SCOPED_TRACE("run " + std::to_string(r + 1));
      const auto log = runAt(at(12, static_cast<int>(r)));
      want.insert(want.end(), c.runs[r].begin(), c.runs[r].end());
      EXPECT_EQ(digest(), want);
      const bool counted = std::find(log.begin(), log.end(), line(c.left[r])) != log.end();
      EXPECT_EQ(counted, !c.left[r].empty()) << ::testing::PrintToString(log);
    }
  }
}

// A kill in the middle of a run repeats at most the items of the packet
// being written: the state is stored each time a packet is finished (and
// the digest synced), and without packets once the progress interval has
// passed. Digest entries not yet written when the process dies are lost with
// it, and the stored state never counts them.
TEST_F(NewItems, AKillMidRunRepeatsAtMostOnePacket) {
  std::vector<FeedItem> items;
  for (int i = 0; i < 120; ++i) {
    char title[16];
    std::snprintf(title, sizeof title, "I%03d", i);
    items.insert(items.begin(), item(title, date(1 + i / 60, i % 60)));
  }
  using std::chrono::milliseconds;
  struct Kill {
    const char* name;
    std::string top;
    bool packets;
    milliseconds interval;  // of the progress of the digest alone
    int killAt;             // the article whose turn ends the process
    int inDigest;           // entries in the digest after the kill; -1: any up to killAt - 1
    std::size_t most;       // repeated at most
  } kills[] = {
      {"by date, packets of 7", "pkt_max_messages: 7\n", true, app::kProgressInterval, 40, 35, 7},
      {"by identity, packets of 7", "pkt_max_messages: 7\nnew_items: unseen\n", true, app::kProgressInterval, 40,
       35, 7},
      {"the digest alone, stored after every item", "new_items: unseen\n", false, milliseconds(0), 75, 74, 0},
      // A run shorter than the interval stores nothing before its end.
      {"the digest alone", "new_items: unseen\n", false, app::kProgressInterval, 75, -1, 74},
  };
  for (const Kill& k : kills) {
    SCOPED_TRACE(k.name);
    for (const std::string sub : {"in", "state", "out"})
      for (const std::string& f : qvtest::listDir(dir / sub)) std::remove((dir / (sub + "/" + f)).c_str());
    // A directory of its own: the names of another case's packets are not
    // this one's concern.
    const std::string inbound = dir / ("in-" + std::to_string(&k - kills));
    ::mkdir(inbound.c_str(), 0777);
    auto c = app::decodeConfig("from_addr: 1:23/456.7\ninbound_dir: " + inbound + "\n" + k.top +
                               "feeds:\n  - url: " + url() + "\n    timestamp_file: " + ts() +
                               "\n    output_file: " + dir / "out/d.txt" + "\n" +
                               (k.packets ? "    echo: NEWS.TEST\n" : ""));
    ASSERT_TRUE(c && c->validate());
    cfg = std::move(*c);
    srv.set("/f.xml", qvtest::rss(items));
    app::RunTuning tuning{.prepareAheadMinItems = 0, .start = at(12), .progressInterval = k.interval};
    int articles = 0;
    tuning.onArticle = [&](const app::article&) {
      if (++articles == k.killAt) ::_exit(9);  // as a kill: nothing is completed
    };
    run(tuning, [] {});
    const std::size_t before = digest().size();
    if (k.inDigest >= 0) ASSERT_EQ(before, static_cast<std::size_t>(k.inDigest));
    ASSERT_LT(before, static_cast<std::size_t>(k.killAt));
    runAt(at(13));
    const std::vector<std::string> all = digest();
    const std::size_t repeated = all.size() - items.size();
    EXPECT_LE(repeated, k.most);
    std::vector<std::string> unique(all);
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    EXPECT_EQ(unique.size(), items.size()) << "nothing lost";
    if (k.packets) {
      // The packet being written was never finished; the finished ones and
      // the next run's hold each item once.
      std::vector<std::string> inPackets = packetsIn(inbound);
      EXPECT_EQ(inPackets.size(), items.size());
      EXPECT_TRUE(std::is_sorted(inPackets.begin(), inPackets.end()));
    }
  }
}

// The tosser files a first run's messages oldest first: the packet names
// sort in creation order, and the items of one instant (a day's posts of a
// feed dated by day) come in reverse document order.
TEST_F(NewItems, TheTossersBaseHoldsTheItemsOldestFirst) {
  auto cm = qvtest::Crashmail::Create({.aka = "1:23/456", .nodes = {{"1:23/456.7", ""}}});
  ASSERT_TRUE(cm) << cm.error().message();
  std::vector<FeedItem> items;
  std::vector<std::string> want;
  for (int day = 1; day <= 4; ++day) {
    char d[16];
    std::snprintf(d, sizeof d, "2026-01-0%d", day);
    for (int post = 1; post <= 3; ++post) {
      const std::string title = "Day " + std::to_string(day) + " post " + std::to_string(post);
      items.insert(items.begin(), item(title, d));
      want.push_back(title);
    }
  }
  for (int i = 0; i < 50; ++i) {
    char title[16];
    std::snprintf(title, sizeof title, "News %02d", i);
    items.insert(items.begin(), item(title, date(1, i)));
    want.push_back(title);
  }
  configure("pkt_max_messages: 2\n", "", (*cm)->inbound());
  srv.set("/f.xml", qvtest::rss(items));
  EXPECT_EQ(runAt(at(12)).back(), line("Processed 62 items"));
  auto toss = (*cm)->Toss();
  ASSERT_TRUE(toss) << toss.error().message();
  auto msgs = (*cm)->ReadArea("NEWS.TEST");
  ASSERT_TRUE(msgs) << msgs.error().message() << "\n" << toss->output;
  std::vector<std::string> got;
  for (const auto& m : *msgs) got.push_back(m.subject());
  EXPECT_EQ(got, want);
}

}  // namespace
