// A full disk under each file a run writes: the inbound directory, the digest
// file, the timestamp file and the log. Each test runs the built program
// once with the disk full and once with room again, and checks what the
// operator sees, that no partial packet appears under a final ".pkt" name,
// that the stored time does not move past undelivered items, and that in the
// end every item reaches the tosser.
//
// Every test runs twice: on a small tmpfs (as root) and with the preload
// library that fails write(2) with ENOSPC (anywhere).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "../e2e/feedserver.h"
#include "../e2e/process.h"
#include "disklimit.h"
#include "faultkit.h"

namespace qvtest {
void PrintTo(DiskMode m, std::ostream* os) { *os << diskModeName(m); }
}  // namespace qvtest

namespace {

using qvtest::DiskLimit;
using qvtest::DiskMode;
using qvtest::FeedItem;

constexpr const char* kArea = "NEWS.FAULT";
// The stored time before each test: older than every generated item.
const std::string kOldStamp = "Thu, 01 Jan 2026 00:00:00 +0000\n";

// Where a feed's files go, relative to the working directory.
struct Layout {
  std::string inbound = "in";
  std::string digest = "d.txt";
  std::string stamp = "f.ts";
  std::string log = "q.log";
  int maxMessages = 0;
};

class FullDiskTest : public ::testing::TestWithParam<DiskMode> {
 protected:
  void SetUp() override {
    qvtest::waitUntilServing(srv);
    auto d = DiskLimit::Create(GetParam(), dir / "full");
    if (!d) GTEST_SKIP() << "no small file system for this test: " << d.error().message();
    disk = std::move(*d);
    mkdir((dir / "in").c_str(), 0755);
    mkdir((dir / "full/in").c_str(), 0755);
  }

  // One feed, served at /f.xml, into both sinks.
  void configure(const std::vector<FeedItem>& feedItems, const Layout& l) {
    items = feedItems;
    layout = l;
    srv.set("/f.xml", qvtest::rss(items));
    dir.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: " + l.inbound + "\nlogfile: " + l.log +
                            "\npkt_max_messages: " + std::to_string(l.maxMessages) + "\nfeeds:\n  - url: " + url() +
                            "\n    timestamp_file: " + l.stamp + "\n    output_file: " + l.digest +
                            "\n    echo: " + kArea + "\n");
    dir.write(l.stamp, kOldStamp);
  }

  std::string url() const { return srv.url("/f.xml"); }

  // Runs the program; `log` gets this run's log entries.
  qvtest::RunResult run() {
    auto r = qvtest::runProgram(QV_BINARY, {"c.yaml"}, dir.path(), disk->env());
    std::string text = qvtest::readAll(dir / layout.log);
    log = qvtest::splitLog(text.substr(std::min(logOffset, text.size())));
    logOffset = text.size();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(log.strays.empty()) << qvtest::joinLines(log.strays);
    return r;
  }

  // The log of the last run has a line matching `pattern`, in which "URL"
  // stands for the feed's address in square brackets.
  void expectLogLine(std::string pattern) {
    pattern = std::regex_replace(pattern, std::regex("URL"), qvtest::escapeRegex("[" + url() + "]"));
    const std::regex re(pattern);
    EXPECT_TRUE(std::any_of(log.messages.begin(), log.messages.end(),
                            [&](const std::string& m) { return std::regex_match(m, re); }))
        << "no log line like " << pattern << " in\n"
        << qvtest::joinLines(log.messages);
  }

  bool logHas(const std::string& message) const {
    return std::find(log.messages.begin(), log.messages.end(), message) != log.messages.end();
  }
  std::string processed(std::size_t n) const { return "[" + url() + "] Processed " + std::to_string(n) + " items"; }

  // After a run with room again: every item is in the digest and in a whole
  // packet, and crashmail tosses every packet into the area.
  void expectEveryItemDelivered() {
    const std::string digest = qvtest::readAll(dir / layout.digest);
    auto in = qvtest::readInbound(dir / layout.inbound);
    EXPECT_TRUE(in.broken.empty()) << qvtest::joinLines(in.broken);
    std::set<std::string> subjects;
    for (const auto& it : items) {
      subjects.insert(it.title);
      EXPECT_NE(digest.find("\nSubj: " + it.title + "\n"), std::string::npos) << it.title << " not in the digest";
      EXPECT_GE(in.subjects.count(it.title), 1u) << it.title << " not in any packet";
    }
    auto toss = qvtest::tossCopies(dir / layout.inbound, kArea);
    ASSERT_EQ(toss.error, "") << toss.output;
    EXPECT_TRUE(toss.rejects.empty()) << qvtest::joinLines(toss.rejects) << toss.output;
    EXPECT_EQ(toss.tossed, subjects) << toss.output;
    for (const auto& d : toss.dupes) EXPECT_TRUE(subjects.count(d)) << "BAD holds " << d << "\n" << toss.output;
  }

  qvtest::TempDir dir;
  qvtest::FeedServer srv;
  std::unique_ptr<DiskLimit> disk;  // destroyed before `dir`: unmounted first
  std::vector<FeedItem> items;
  Layout layout;
  qvtest::LogEntries log;
  std::size_t logOffset = 0;
  base::Status st;
};

TEST_P(FullDiskTest, InboundFillsUpWhileWriting) {
  configure(qvtest::numberedItems(60, 1000), {.inbound = "full/in", .maxMessages = 10});
  ASSERT_TRUE(st = disk->setFree(16384)) << st.error().message();
  run();
  expectLogLine(R"(URL Error writing an item to pkt: write full/in/[0-9a-f]{8}\.pk_: No space left on device)");
  EXPECT_FALSE(logHas(processed(60)));
  // The stored time moved on with each packet finished before the disk
  // filled up: the next run takes the items from the packet that failed.
  const std::string stamp = qvtest::readAll(dir / "f.ts");
  int done = 0;
  for (int m = 1; m * 10 < 60; ++m)
    if (stamp == qvtest::numberedStamp(m * 10 - 1)) done = m * 10;
  EXPECT_TRUE(done > 0 || stamp == kOldStamp) << stamp;
  auto in = qvtest::readInbound(dir / "full/in");
  EXPECT_TRUE(in.broken.empty()) << qvtest::joinLines(in.broken);
  // The packet that failed is removed: it would never be tossed, and its
  // items come again with the next run.
  EXPECT_TRUE(in.temporaries.empty()) << qvtest::joinLines(in.temporaries);

  ASSERT_TRUE(st = disk->lift()) << st.error().message();
  run();
  EXPECT_TRUE(logHas(processed(60 - static_cast<std::size_t>(done)))) << qvtest::joinLines(log.messages);
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), qvtest::numberedStamp(59));
  expectEveryItemDelivered();
}

TEST_P(FullDiskTest, InboundFullWhenThePacketIsFinished) {
  // Three short messages stay in the packet's buffer until it is finished.
  configure(qvtest::numberedItems(3, 200), {.inbound = "full/in"});
  ASSERT_TRUE(st = disk->setFree(0)) << st.error().message();
  run();
  expectLogLine(R"(URL Failed to complete pkt: write full/in/[0-9a-f]{8}\.pk_: No space left on device)");
  EXPECT_TRUE(logHas(processed(3))) << qvtest::joinLines(log.messages);
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), kOldStamp);
  auto in = qvtest::readInbound(dir / "full/in");
  EXPECT_TRUE(in.packets.empty());
  EXPECT_TRUE(in.broken.empty()) << qvtest::joinLines(in.broken);
  EXPECT_TRUE(in.temporaries.empty()) << qvtest::joinLines(in.temporaries);

  ASSERT_TRUE(st = disk->lift()) << st.error().message();
  run();
  EXPECT_TRUE(logHas(processed(3))) << qvtest::joinLines(log.messages);
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), qvtest::numberedStamp(2));
  expectEveryItemDelivered();
}

TEST_P(FullDiskTest, DigestFillsUp) {
  configure(qvtest::numberedItems(30, 1000), {.digest = "full/d.txt"});
  ASSERT_TRUE(st = disk->setFree(8192)) << st.error().message();
  run();
  expectLogLine(R"(URL Error writing an item to file full/d\.txt: write full/d\.txt: No space left on device)");
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), kOldStamp);
  // The packet sink got only the items the digest took, and finished them.
  auto in = qvtest::readInbound(dir / "in");
  EXPECT_TRUE(in.broken.empty()) << qvtest::joinLines(in.broken);
  const std::string digest = qvtest::readAll(dir / "full/d.txt");
  for (const auto& s : in.subjects) EXPECT_NE(digest.find("\nSubj: " + s + "\n"), std::string::npos) << s;
  EXPECT_LT(in.subjects.size(), items.size());

  ASSERT_TRUE(st = disk->lift()) << st.error().message();
  run();
  EXPECT_TRUE(logHas(processed(30))) << qvtest::joinLines(log.messages);
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), qvtest::numberedStamp(29));
  expectEveryItemDelivered();
}

// When the disk fills in the middle of an entry, the part already written is
// cut off again: otherwise the next run's first entry would run on from a
// torn line ("b====...====").
TEST_P(FullDiskTest, DigestHoldsOnlyWholeEntriesAfterAFullDisk) {
  configure(qvtest::numberedItems(30, 1000), {.digest = "full/d.txt"});
  ASSERT_TRUE(st = disk->setFree(8192)) << st.error().message();
  run();
  ASSERT_TRUE(st = disk->lift()) << st.error().message();
  run();
  const std::string digest = qvtest::readAll(dir / "full/d.txt");
  const std::string sep = "========================================\n";
  std::size_t entries = 0;
  for (std::size_t at = digest.find(sep); at != std::string::npos; at = digest.find(sep, at + sep.size())) {
    ++entries;
    if (at == 0) continue;
    // The entry before ends with its link line.
    const std::size_t lineStart = digest.rfind('\n', at - 2) + 1;
    EXPECT_EQ(digest.compare(lineStart, 20, "http://news.example/"), 0)
        << "entry " << entries << " starts inside another: ..."
        << digest.substr(std::max(lineStart, at - 60), at + sep.size() - std::max(lineStart, at - 60));
  }
  EXPECT_GT(entries, items.size());
}

TEST_P(FullDiskTest, TimestampFileOnAFullDisk) {
  configure(qvtest::numberedItems(5, 300), {.stamp = "full/f.ts"});
  ASSERT_TRUE(st = disk->setFree(0)) << st.error().message();
  run();
  expectLogLine(R"(URL Error writing timestamp: write full/f\.ts\.tmp: No space left on device)");
  EXPECT_TRUE(logHas(processed(5))) << qvtest::joinLines(log.messages);
  // The old time is whole, and no temporary file is left.
  EXPECT_EQ(qvtest::readAll(dir / "full/f.ts"), kOldStamp);
  EXPECT_FALSE(qvtest::exists(dir / "full/f.ts.tmp"));

  ASSERT_TRUE(st = disk->lift()) << st.error().message();
  run();
  EXPECT_TRUE(logHas(processed(5))) << "the items are offered again\n" << qvtest::joinLines(log.messages);
  EXPECT_EQ(qvtest::readAll(dir / "full/f.ts"), qvtest::numberedStamp(4));
  expectEveryItemDelivered();
}

TEST_P(FullDiskTest, LogOnAFullDisk) {
  // Three feeds; the log cannot take a single line.
  std::string feeds;
  std::vector<FeedItem> all;
  for (int f = 0; f < 3; ++f) {
    auto its = qvtest::numberedItems(5, 300, 100 * f);
    all.insert(all.end(), its.begin(), its.end());
    const std::string name = std::string(1, static_cast<char>('a' + f));
    srv.set("/" + name + ".xml", qvtest::rss(its));
    feeds += "  - url: " + srv.url("/" + name + ".xml") + "\n    timestamp_file: " + name + ".ts\n    output_file: " +
             name + ".txt\n    echo: " + kArea + "\n";
  }
  items = all;
  layout = {.digest = "", .log = "full/q.log"};
  dir.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: in\nlogfile: full/q.log\nfeeds:\n" + feeds);
  // An earlier run's lines fill the log's last page: an append needs a new one.
  const std::string earlier = "2026/01/01 00:00:00 an earlier run " + std::string(4096 - 36, '.') + "\n";
  dir.write("full/q.log", earlier);
  logOffset = qvtest::readAll(dir / "full/q.log").size();
  ASSERT_TRUE(st = disk->setFree(0)) << st.error().message();
  run();
  EXPECT_EQ(qvtest::readAll(dir / "full/q.log"), earlier);

  // Every feed completed: digests, packets and stored times are whole.
  for (int f = 0; f < 3; ++f) {
    const std::string name = std::string(1, static_cast<char>('a' + f));
    const std::string digest = qvtest::readAll(dir / (name + ".txt"));
    for (int i = 0; i < 5; ++i)
      EXPECT_NE(digest.find("\nSubj: Item " + std::to_string(100 * f + i) + "\n"), std::string::npos);
    EXPECT_EQ(qvtest::readAll(dir / (name + ".ts")), qvtest::numberedStamp(100 * f + 4));
  }
  auto in = qvtest::readInbound(dir / "in");
  EXPECT_TRUE(in.broken.empty()) << qvtest::joinLines(in.broken);
  EXPECT_EQ(in.packets.size(), 3u);
  auto toss = qvtest::tossCopies(dir / "in", kArea);
  ASSERT_EQ(toss.error, "") << toss.output;
  EXPECT_TRUE(toss.rejects.empty()) << toss.output;
  EXPECT_EQ(toss.tossed.size(), all.size()) << toss.output;
}

INSTANTIATE_TEST_SUITE_P(Disk, FullDiskTest, ::testing::Values(DiskMode::kTmpfs, DiskMode::kPreload),
                         [](const auto& info) { return std::string(qvtest::diskModeName(info.param)); });

}  // namespace
