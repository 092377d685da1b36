// A 50 MB feed: the run reads it whole and handles its new items. The
// program's peak memory is recorded as a test property (peak_rss_kb).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "../e2e/process.h"
#include "faultkit.h"
#include "rawserver.h"

namespace {

TEST(BigFeed, FiftyMegabytesAreReadAndTheNewItemsHandled) {
  // Only the last kNew of the kItems numbered items are new to the run.
  constexpr int kItems = 20000;
  constexpr int kNew = 10;
  const std::string feed = qvtest::rss(qvtest::numberedItems(kItems, 2500));
  // 50 << 20 is 52,428,800 bytes.
  ASSERT_GE(feed.size(), 50u << 20);

  qvtest::TempDir dir;
  qvtest::RawServer srv;
  srv.on("/big.xml", [&feed](qvtest::RawConn& c) {
    // The header announces the full Content-Length before the body is sent.
    c.send(qvtest::httpHead(200, "application/rss+xml", static_cast<long long>(feed.size())));
    c.send(feed);
  });
  const std::string url = srv.url("/big.xml");
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  // The stamp of item 19989 (kItems - kNew - 1) makes items 19990 through 19999 new, ten in all.
  dir.write("f.ts", qvtest::numberedStamp(kItems - kNew - 1));
  dir.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: in\nlogfile: q.log\nfeeds:\n  - url: " + url +
                          "\n    timestamp_file: f.ts\n    output_file: d.txt\n    echo: NEWS.BIG\n");

  auto r = qvtest::runProgram(QV_BINARY, {"c.yaml"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  rusage ru{};
  // With RUSAGE_CHILDREN, ru_maxrss is the largest peak resident set, in kilobytes on Linux, among
  // the children this process has waited for.
  getrusage(RUSAGE_CHILDREN, &ru);
  ::testing::Test::RecordProperty("feed_bytes", std::to_string(feed.size()));
  ::testing::Test::RecordProperty("peak_rss_kb", std::to_string(ru.ru_maxrss));

  auto log = qvtest::splitLog(qvtest::readAll(dir / "q.log"));
  ASSERT_FALSE(log.messages.empty());
  EXPECT_EQ(log.messages.back(), "[" + url + "] Processed " + std::to_string(kNew) + " items");
  // After the run the stamp has advanced to the newest item, 19999.
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), qvtest::numberedStamp(kItems - 1));
  auto in = qvtest::readInbound(dir / "in");
  EXPECT_TRUE(in.broken.empty());
  EXPECT_EQ(in.subjects.size(), static_cast<std::size_t>(kNew));
  // Each new item arrived exactly once, found by its subject.
  for (int i = kItems - kNew; i < kItems; ++i) EXPECT_EQ(in.subjects.count("Item " + std::to_string(i)), 1u) << i;
}

}  // namespace
