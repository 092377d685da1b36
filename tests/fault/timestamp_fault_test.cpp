// Timestamp files that cannot be read: corrupt contents, a directory in the
// file's place, no read permission, and a stale temporary file left by an
// interrupted save. The run must say so in the log, handle every item as
// new, and leave a good timestamp file behind when it can.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "../e2e/feedserver.h"
#include "../e2e/process.h"
#include "faultkit.h"

namespace {

class TimestampFault : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::waitUntilServing(srv);
    srv.set("/f.xml", qvtest::rss(qvtest::numberedItems(3, 200)));
    dir.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: .\nlogfile: q.log\nfeeds:\n  - url: " + url() +
                            "\n    timestamp_file: f.ts\n    output_file: d.txt\n");
  }

  std::string url() const { return srv.url("/f.xml"); }
  std::string line(const std::string& msg) const { return "[" + url() + "] " + msg; }

  // Runs the program and returns this run's log messages.
  std::vector<std::string> run() {
    auto r = qvtest::runProgram(QV_BINARY, {"c.yaml"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = qvtest::readAll(dir / "q.log");
    auto log = qvtest::splitLog(text.substr(std::min(logOffset, text.size())));
    logOffset = text.size();
    EXPECT_TRUE(log.strays.empty()) << "torn log lines:\n" << qvtest::joinLines(log.strays);
    return log.messages;
  }

  // The two lines of an unreadable timestamp, with the reason starting with
  // `reason`, then every item handled.
  void expectAllItemsNew(const std::vector<std::string>& log, const std::string& reason) {
    ASSERT_EQ(log.size(), 5u) << qvtest::joinLines(log);
    EXPECT_EQ(log[2].rfind(line("Error reading timestamp for the feed: " + reason), 0), 0u) << log[2];
    EXPECT_EQ(log[3], line("Will process all available items for the feed"));
    EXPECT_EQ(log[4], line("Processed 3 items"));
  }

  qvtest::TempDir dir;
  qvtest::FeedServer srv;
  std::size_t logOffset = 0;
};

struct Corrupt {
  const char* name;
  std::string content;
};

void PrintTo(const Corrupt& c, std::ostream* os) { *os << c.name; }

class CorruptTimestamp : public TimestampFault, public ::testing::WithParamInterface<Corrupt> {};

TEST_P(CorruptTimestamp, EveryItemIsNewAndTheFileIsRepaired) {
  dir.write("f.ts", GetParam().content);
  auto log = run();
  expectAllItemsNew(log, GetParam().content.size() > 4096 ? "read f.ts: larger than 4096 bytes" : "cannot read ");
  // The reason quotes the text: no control byte of the file reaches the log.
  for (const auto& m : log)
    EXPECT_TRUE(std::none_of(m.begin(), m.end(), [](char c) { return c >= 0 && c < 0x20; })) << m;
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), qvtest::numberedStamp(2));
  EXPECT_FALSE(qvtest::exists(dir / "f.ts.tmp"));

  // The repaired file reads back.
  log = run();
  EXPECT_EQ(log.back(), line("No new items")) << qvtest::joinLines(log);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, CorruptTimestamp,
    ::testing::Values(Corrupt{"Garbage", "no date here\n"}, Corrupt{"Blanks", "   \n"}, Corrupt{"Empty", ""},
                      Corrupt{"HalfALine", "Mon, 05 Jan 20"},
                      Corrupt{"Binary", std::string("\x00\x01\xff\xfe\x1b[2J\x7f\x00\r\n", 11)},
                      Corrupt{"LeadingBlank", " " + qvtest::numberedStamp(1)},
                      Corrupt{"TwoLines", qvtest::numberedStamp(1) + qvtest::numberedStamp(2)},
                      Corrupt{"NulInTheMiddle", std::string("Mon, 05 Jan 2026 00:01\0:00 +0000\n", 33)},
                      Corrupt{"Huge", std::string(1 << 20, '7')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimestampFault, DirectoryInPlaceOfTheFile) {
  ASSERT_EQ(mkdir((dir / "f.ts").c_str(), 0755), 0);
  auto log = run();
  ASSERT_EQ(log.size(), 6u) << qvtest::joinLines(log);
  EXPECT_EQ(log[2], line("Error reading timestamp for the feed: open f.ts: not a regular file"));
  EXPECT_EQ(log[3], line("Will process all available items for the feed"));
  // The time cannot be stored, so the items will be offered again.
  EXPECT_EQ(log[4], line("Error writing timestamp: open f.ts: not a regular file"));
  EXPECT_EQ(log[5], line("Processed 3 items"));
  EXPECT_TRUE(qvtest::exists(dir / "f.ts/."));
  EXPECT_FALSE(qvtest::exists(dir / "f.ts.tmp"));
}

TEST_F(TimestampFault, NoReadPermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  dir.write("f.ts", qvtest::numberedStamp(1));
  ASSERT_EQ(chmod((dir / "f.ts").c_str(), 0), 0);
  auto log = run();
  expectAllItemsNew(log, "open f.ts: Permission denied");
  // The save replaces the file, whose mode does not matter for a rename.
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), qvtest::numberedStamp(2));
}

TEST_F(TimestampFault, StaleTemporaryFileIsHarmless) {
  // An interrupted save left a temporary file longer than a good one.
  dir.write("f.ts", qvtest::numberedStamp(1));
  dir.write("f.ts.tmp", std::string(300, 'x'));
  auto log = run();
  ASSERT_EQ(log.size(), 3u) << qvtest::joinLines(log);
  EXPECT_EQ(log[2], line("Processed 1 items"));
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), qvtest::numberedStamp(2));
  EXPECT_FALSE(qvtest::exists(dir / "f.ts.tmp"));
}

TEST_F(TimestampFault, StaleTemporaryFileIsNeverReadAsTheTime) {
  // Only the temporary file survived, holding a time after every item: it
  // is not the stored time, so every item counts as new.
  dir.write("f.ts.tmp", "Fri, 01 Jan 2027 00:00:00 +0000\n");
  auto log = run();
  expectAllItemsNew(log, "open f.ts: No such file or directory");
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), qvtest::numberedStamp(2));
  EXPECT_FALSE(qvtest::exists(dir / "f.ts.tmp"));
}

}  // namespace
