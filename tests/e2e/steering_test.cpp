// Steering one feed, as a sysop does by hand, run as a process against
// loopback servers with real state files: --feed limiting a run, --check,
// --dry-run and --catch-up; --status from the state files alone; --forget.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <nlohmann/json.hpp>

#include "feedserver.h"
#include "process.h"
#include "tests/net/loopback_server.h"

namespace {

using qvtest::FeedItem;
using qvtest::runProgram;
using qvtest::TempDir;

const FeedItem kFirst{"First", "http://e/1", "g1", "Mon, 01 Jan 2024 10:00:00 +0000", "one"};
const FeedItem kSecond{"Second", "http://e/2", "g2", "Tue, 02 Jan 2024 10:00:00 +0000", "two"};

// Counts hits of `what` in `text`, overlapping ones included, because the search resumes one
// character past each hit: count("aaa", "aa") is 2.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Two feeds of two items each, into digests a.txt and b.txt.
class Steering : public ::testing::Test {
 protected:
  // Both feeds serve the same two items, newest first, and no state files exist yet, so a first
  // plain run finds both items of each feed new.
  void SetUp() override {
    srv.set("/a.xml", qvtest::rss({kSecond, kFirst}));
    srv.set("/b.xml", qvtest::rss({kSecond, kFirst}));
    a = srv.url("/a.xml");
    b = srv.url("/b.xml");
    d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: .\nnew_items: unseen\nrun_summary: true\nfeeds:\n"
                      "  - url: " + a + "\n    timestamp_file: a.ts\n    output_file: a.txt\n"
                      "  - url: " + b + "\n    timestamp_file: b.ts\n    output_file: b.txt\n");
  }
  // Runs the binary inside the temporary directory with the configuration always as the last
  // argument, so the state and digest files named in c.yaml land in that directory.
  qvtest::RunResult quorvane(std::vector<std::string> args) {
    args.push_back("c.yaml");
    return runProgram(QV_BINARY, args, d.path());
  }
  // Returns "" for a digest never written, so a feed that posted nothing compares equal to an
  // empty digest.
  std::string digest(const std::string& name) { return qvtest::exists(d / name) ? qvtest::readAll(d / name) : ""; }

  TempDir d;
  qvtest::FeedServer srv;
  std::string a, b;
};

// Following the guide to add one feed: it is caught up alone, and the other
// feed's new items are still posted by the next run.
TEST_F(Steering, OneFeedCaughtUpWhileAnotherPosts) {
  // --check limited to b reports only b; a's bracketed URL must not appear at all.
  auto check = quorvane({"--check", "--feed", b});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(count(check.out, "[" + a + "]"), 0u) << check.out;
  EXPECT_EQ(count(check.out, "[" + b + "] ok: output_file \"b.txt\""), 1u) << check.out;

  // The --feed=URL spelling works like the two-argument form; the dry run prints both of b's items
  // to standard output and logs nothing for a.
  auto dry = quorvane({"--dry-run", "--feed=" + b});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(count(dry.out, "Subj: "), 2u) << dry.out;
  EXPECT_EQ(count(dry.err, "[" + a + "]"), 0u) << dry.err;

  // Catch-up records b's two items as posted without writing them and leaves a untouched: no a.ts
  // appears and the summary counts one feed.
  auto caught = quorvane({"--catch-up", "--feed", b});
  EXPECT_EQ(caught.status, 0) << caught.err;
  EXPECT_EQ(count(caught.err, "[" + b + "] Caught up: 2 items taken as posted, none posted\n"), 1u) << caught.err;
  EXPECT_EQ(count(caught.err, "[" + a + "]"), 0u) << caught.err;
  EXPECT_NE(caught.err.find("Run summary: 1 feed run, 0 items posted, 0 failed; 0 skipped\n"), std::string::npos);
  EXPECT_FALSE(qvtest::exists(d / "a.ts"));

  // A plain run now posts a's two items, while b, already caught up, writes no digest.
  auto run = quorvane({});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count(digest("a.txt"), "Subj: "), 2u);
  EXPECT_EQ(digest("b.txt"), "");

  // A feed named twice, and by its address as the log shows it, runs once.
  srv.set("/b.xml", qvtest::rss({FeedItem{"Third", "http://e/3", "g3", "Wed, 03 Jan 2024 10:00:00 +0000", "3"},
                                 kSecond, kFirst}));
  // After b gains a third item only that one is new; b runs once despite the repeated option, so
  // "Processed 1 items" appears once and Third lands once in b.txt.
  auto one = quorvane({"--feed", b, "--feed", b});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(count(one.err, "[" + b + "] Processed 1 items\n"), 1u) << one.err;
  EXPECT_EQ(count(digest("b.txt"), "Subj: Third\n"), 1u);
}

// What a mistyped command gets: an error on standard error, status 1, and
// nothing written.
TEST_F(Steering, CommandsThatCannotBeDone) {
  // Each case pairs arguments with a fragment expected on standard error; quorvane appends c.yaml,
  // so these are rejected despite a valid configuration.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string prog = QV_BINARY;
  for (const Case& c : {
           // The first two cases give URLs matching no feed, and the message names the nearest
           // configured URL: a for a URL with one extra character, b for one on another host and
           // port with a shortened path.
           Case{{"--feed", a + "x"},
                "no feed of the configuration has the url \"" + a + "x\"; the nearest is \"" + a + "\"\n"},
           Case{{"--status", "--feed", "http://127.0.0.1:1/b.xm"},
                "no feed of the configuration has the url \"http://127.0.0.1:1/b.xm\"; the nearest is \"" + b + "\"\n"},
           Case{{"--forget"}, "option --forget needs --feed URL (the feed whose state is removed)\n"},
           Case{{"--json"}, "option --json goes with --status only\n"},
           Case{{"--check", "--echo-prefix", "X"}, "options --echo-prefix and --state-dir go with --import-opml only\n"},
           Case{{"--dry-run=yes"}, "option --dry-run takes no value\n"},
       }) {
    // Every case must give status 1 and empty standard output; only the fragment is searched, so
    // surrounding text is not fixed.
    auto r = quorvane(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // Run without c.yaml, so --feed is the last argument and has no value; this whole message,
  // prefixed with the program path and ending in a --help hint, is compared exactly.
  auto noValue = runProgram(QV_BINARY, {"--feed"}, d.path());
  EXPECT_EQ(noValue.status, 1);
  EXPECT_EQ(noValue.err, prog + ": option --feed needs a value\nTry \"" + prog + " --help\".\n");
  // None of the rejected commands left a file behind: the directory holds only the configuration.
  EXPECT_EQ(qvtest::listDir(d.path()), std::vector<std::string>{"c.yaml"});
}

// --status reads the state files alone: after a success, a failure, and a
// wait the server asked for (a 429 with two days of Retry-After, which is an
// error of the feed at every run until the last day).
TEST(Status, AfterASuccessAFailureAndAWait) {
  TempDir d;
  qvtest::FeedServer srv;
  srv.set("/good.xml", qvtest::rss({kSecond, kFirst}));
  // Counts requests reaching the 429 server, so the test can tell whether a later run or --status
  // contacted it.
  std::atomic<int> slowHits{0};
  qvtest::LoopbackServer slow;
  slow.http.Get("/slow.xml", [&](const httplib::Request&, httplib::Response& res) {
    ++slowHits;
    res.status = 429;
    // 172800 seconds is two days.
    res.set_header("Retry-After", "172800");
  });
  slow.start();
  // The dead feed points at port 1 on loopback, and the checks below rely on its fetch failing.
  const std::string good = srv.url("/good.xml"), dead = "http://127.0.0.1:1/dead.xml", waits = slow.url("/slow.xml");
  d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: .\nnew_items: unseen\nrun_summary: true\n"
                    "conditional_get: true\nfeeds:\n"
                    "  - url: " + good + "\n    timestamp_file: good.ts\n    output_file: good.txt\n"
                    "  - url: " + dead + "\n    timestamp_file: dead.ts\n    output_file: dead.txt\n"
                    "  - url: " + waits + "\n    timestamp_file: slow.ts\n    output_file: slow.txt\n");
  // The first run meets the success, the failure and the 429, yet exits 0.
  auto first = runProgram(QV_BINARY, {"c.yaml"}, d.path());
  EXPECT_EQ(first.status, 0) << first.err;
  // With --fail-on-feed-errors the run exits 3, and slowHits staying 1 shows it reported the wait
  // as an error without fetching the slow feed again.
  auto second = runProgram(QV_BINARY, {"--fail-on-feed-errors", "c.yaml"}, d.path());
  EXPECT_EQ(second.status, 3) << second.err;
  EXPECT_EQ(slowHits.load(), 1);
  EXPECT_NE(second.err.find("[" + waits + "] Error: the server asked to wait until "), std::string::npos)
      << second.err;
  EXPECT_NE(second.err.find(waits + " (no success yet; the server asked to wait until "), std::string::npos)
      << second.err;
  // A feed that last posted long ago.
  d.write("dead.ts", "Mon, 01 Jan 2024 10:00:00 +0000\n");

  // The listing before --status, compared after it to show that --status writes nothing.
  const auto before = qvtest::listDir(d.path());
  auto status = runProgram(QV_BINARY, {"--status", "--json", "c.yaml"}, d.path());
  ASSERT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(qvtest::listDir(d.path()), before) << "status writes nothing";
  EXPECT_EQ(slowHits.load(), 1);
  // The JSON is an array with one object per configured feed, in configuration order, which the
  // indexes below depend on.
  const auto j = nlohmann::json::parse(status.out);
  ASSERT_EQ(j.size(), 3u) << status.out;

  EXPECT_EQ(j[0]["url"], good);
  EXPECT_TRUE(j[0]["last_success"].is_string());
  EXPECT_EQ(j[0]["last_posted"]["subject"], "Second");
  // kSecond's date, Tue, 02 Jan 2024 10:00:00 +0000, comes back in ISO 8601 form with a Z suffix.
  EXPECT_EQ(j[0]["last_posted"]["date"], "2024-01-02T10:00:00Z");
  EXPECT_EQ(j[0]["identities"], 2);
  EXPECT_TRUE(j[0]["last_failure"].is_null());
  EXPECT_TRUE(j[0]["wait_until"].is_null());
  EXPECT_TRUE(j[0]["quiet_days"].is_null());

  EXPECT_TRUE(j[1]["last_success"].is_null());
  EXPECT_NE(j[1]["last_failure"]["error"].get<std::string>().find("Get \"" + dead + "\""), std::string::npos)
      << j[1];
  // dead.ts was backdated above, so its quiet days run well past 300.
  EXPECT_GE(j[1]["quiet_days"].get<int>(), 300);
  EXPECT_TRUE(j[1]["identities"].is_null());

  // The slow feed carries the wait the 429 asked for, and its last failure repeats it.
  EXPECT_TRUE(j[2]["wait_until"].is_string());
  EXPECT_NE(j[2]["last_failure"]["error"].get<std::string>().find("the server asked to wait until"),
            std::string::npos)
      << j[2];
  // Before any file is damaged, no feed reports an unreadable state file.
  for (const auto& f : j) EXPECT_TRUE(f["unreadable"].empty()) << f;

  // The table: a heading, then one line per feed, in the configuration's order.
  auto table = runProgram(QV_BINARY, {"--status", "c.yaml"}, d.path());
  ASSERT_EQ(table.status, 0) << table.err;
  // Four newlines: the heading plus three feed rows.
  EXPECT_EQ(count(table.out, "\n"), 4u) << table.out;
  // rfind at position 0 checks that the table starts with the FEED heading.
  EXPECT_EQ(table.out.rfind("FEED ", 0), 0u) << table.out;
  EXPECT_LT(table.out.find(good + " "), table.out.find(dead + " "));
  // The good feed's row: its URL, a last-success time of digits, dashes, colons and spaces,
  // subject Second, 2 identities, then a dash for each of three empty columns.
  EXPECT_TRUE(std::regex_search(table.out, std::regex("\n" + good + " +[-0-9: ]+ Second +2 +- +- +-\n")))
      << table.out;
  EXPECT_NE(table.out.find("nothing posted for "), std::string::npos) << table.out;

  // A damaged state file is named, the rest still shown.
  d.write("good.ts.http", "retry-until: soon\n");
  // good.ts.http now holds a retry-until that is no time; --feed limits the output to the good
  // feed, which still succeeds, names the damaged file and reads its identity count.
  auto damaged = runProgram(QV_BINARY, {"--status", "--json", "--feed", good, "c.yaml"}, d.path());
  ASSERT_EQ(damaged.status, 0) << damaged.err;
  const auto k = nlohmann::json::parse(damaged.out);
  ASSERT_EQ(k.size(), 1u);
  ASSERT_EQ(k[0]["unreadable"].size(), 1u) << k;
  EXPECT_NE(k[0]["unreadable"][0].get<std::string>().find("good.ts.http"), std::string::npos) << k;
  EXPECT_EQ(k[0]["identities"], 2);
}

// --forget removes the feed's state files under its lock and says which;
// the next run posts what the feed holds again. The other feed keeps its
// state.
TEST_F(Steering, ForgetThenARunPostsAgain) {
  // The first run posts both items of each feed; the second finds nothing new, so a.txt still
  // holds two.
  ASSERT_EQ(quorvane({}).status, 0);
  auto again = quorvane({});
  EXPECT_NE(again.err.find("[" + a + "] No new items\n"), std::string::npos) << again.err;
  ASSERT_EQ(count(digest("a.txt"), "Subj: "), 2u);

  // Not while a run holds the feed.
  const int fd = ::open((d / "a.ts.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The lock is released right after this call returns, so the later --forget can take it.
  auto held = quorvane({"--forget", "--feed", a});
  ::close(fd);
  EXPECT_EQ(held.status, 1);
  EXPECT_NE(held.err.find("[" + a + "] Cannot forget the feed: another run is handling the feed (its lock file "
                          "\"a.ts.lock\" is held)\n"),
            std::string::npos)
      << held.err;
  // The refused forget removed nothing.
  EXPECT_TRUE(qvtest::exists(d / "a.ts.seen"));

  auto forgot = quorvane({"--forget", "--feed", a});
  EXPECT_EQ(forgot.status, 0) << forgot.err;
  // The removed files are listed on standard output in this order; the lock file is not among
  // them.
  EXPECT_EQ(forgot.out, "[" + a + "] Removed \"a.ts\", \"a.ts.seen\", \"a.ts.success\", \"a.ts.posted\"; its next "
                        "run posts what the feed holds\n");
  for (const char* gone : {"a.ts", "a.ts.seen", "a.ts.success", "a.ts.posted"}) EXPECT_FALSE(qvtest::exists(d / gone));
  for (const char* kept : {"a.ts.lock", "b.ts", "b.ts.seen", "b.ts.success"}) EXPECT_TRUE(qvtest::exists(d / kept));
  // Forgetting again finds no state files and says so.
  auto nothing = quorvane({"--forget", "--feed", a});
  EXPECT_EQ(nothing.out, "[" + a + "] Nothing to remove: the feed has no state files\n");

  auto run = quorvane({});
  EXPECT_EQ(run.status, 0) << run.err;
  // With a's state gone both items are posted again and appended, so First appears twice in a.txt;
  // b kept its state and posted nothing more.
  EXPECT_EQ(count(digest("a.txt"), "Subj: First\n"), 2u);
  EXPECT_EQ(count(digest("b.txt"), "Subj: First\n"), 1u);
}

// A sysop moving from a feed reader: its OPML export, imported, pasted into
// a configuration, passes --check, and a run of one of its feeds posts.
TEST(ImportOpml, AFeedReadersExportPassesTheCheck) {
  TempDir d;
  qvtest::FeedServer srv;
  srv.set("/a.xml", qvtest::rss({kSecond, kFirst}));
  srv.set("/b.xml", qvtest::rss({kFirst}));
  // One feed is nested in a category outline and has an escaped ampersand in its title; the other
  // has only a non-Latin text attribute.
  d.write("subs.opml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"1.0\">\n"
                       "  <head><title>Subscriptions</title></head>\n  <body>\n"
                       "    <outline text=\"Linux\" title=\"Linux\">\n"
                       "      <outline type=\"rss\" text=\"Kernel &amp; Friends\" title=\"Kernel &amp; Friends\" "
                       "xmlUrl=\"" + srv.url("/a.xml") + "\" htmlUrl=\"http://e/\"/>\n    </outline>\n"
                       "    <outline type=\"rss\" text=\"Новости\" xmlUrl=\"" + srv.url("/b.xml") + "\"/>\n"
                       "  </body>\n</opml>\n");
  // --echo-prefix and --state-dir are accepted here, unlike with --check in the earlier test.
  auto imported = runProgram(QV_BINARY, {"--import-opml", "subs.opml", "--echo-prefix", "news", "--state-dir", "."},
                             d.path());
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err, "");
  // The import prints a configuration fragment; prefixed with the two required keys it forms a
  // whole file.
  d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: .\n" + imported.out);
  auto check = runProgram(QV_BINARY, {"--check", "c.yaml"}, d.path());
  EXPECT_EQ(check.status, 0) << check.out;
  // "Kernel & Friends" gives echo NEWS.KERNEL.FRIENDS and timestamp file kernel-friends.ts: the
  // ampersand is dropped and the words joined.
  EXPECT_NE(check.out.find("[" + srv.url("/a.xml") + "] ok: echo NEWS.KERNEL.FRIENDS, timestamp_file "
                           "\"kernel-friends.ts\"\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("[" + srv.url("/b.xml") + "] ok: echo NEWS.127.0.0.1, timestamp_file \"127-0-0-1.ts\"\n"),
            std::string::npos)
      << check.out;

  // Only the first feed runs: its state file appears and the other's does not.
  auto run = runProgram(QV_BINARY, {"--feed", srv.url("/a.xml"), "c.yaml"}, d.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("[" + srv.url("/a.xml") + "] Processed 2 items\n"), std::string::npos) << run.err;
  EXPECT_TRUE(qvtest::exists(d / "kernel-friends.ts"));
  EXPECT_FALSE(qvtest::exists(d / "127-0-0-1.ts"));

  // A missing OPML file gives status 1 and the system's error text.
  auto missing = runProgram(QV_BINARY, {"--import-opml", "none.opml"}, d.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.opml: No such file or directory"), std::string::npos) << missing.err;
}

}  // namespace
