// 500 feeds in one run, a tenth of which fail in eight different ways. Every
// good feed completes, every bad one is logged with its reason, the run ends
// with status 0, and the log's lines of different feeds never tear.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>

#include "../e2e/feedserver.h"
#include "../e2e/process.h"
#include "faultkit.h"
#include "rawserver.h"

namespace {

// A loopback port that refuses connections: bound, never listening.
class RefusingPort {
 public:
  // Binds an IPv4 loopback socket to port 0 so the kernel picks a free port, then reads the chosen
  // port back with getsockname. It never calls listen, so connecting to that port is refused. If
  // bind or getsockname fails, port_ stays 0, which the test asserts against before using it.
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  // The socket stays bound until the test ends, which keeps the refused port reserved for the
  // whole run.
  ~RefusingPort() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(ManyFeeds, FiveHundredOfWhichATenthFail) {
  constexpr int kFeeds = 500;
  constexpr int kItems = 4;
  qvtest::TempDir dir;
  qvtest::FeedServer web;  // good feeds and the bad ones an ordinary server sends
  qvtest::RawServer raw;   // error statuses and resets
  qvtest::waitUntilServing(web);
  RefusingPort refusing;
  // A port of 0 would give the refused-connection feeds an address that does not test what they
  // are meant to test.
  ASSERT_NE(refusing.port(), 0);
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);

  struct Feed {
    std::string url;
    std::string error;  // for a bad feed: a regular expression for the reason; empty for a good one
  };
  std::vector<Feed> feeds;
  std::string entries;
  for (int f = 0; f < kFeeds; ++f) {
    const std::string n = std::to_string(f);
    Feed feed;
    // Only indices ending in 7 are bad (7, 17, …, 497), so 50 of the 500 feeds fail and 450
    // succeed.
    if (f % 10 != 7) {
      // Item numbers start at f*10 and each feed has kItems = 4 items, so titles never overlap
      // between feeds. For example, feed 12 carries Item 120 to Item 123.
      web.set("/ok" + n + ".xml", qvtest::rss(qvtest::numberedItems(kItems, 200, f * 10)));
      feed.url = web.url("/ok" + n + ".xml");
    } else {
      // f / 10 runs from 0 to 49, so f / 10 % 8 spreads the 50 bad feeds over eight kinds. Kinds 0
      // and 1 get seven feeds each and kinds 2 to 7 get six. Feed 77 gives 7 (the default), and
      // feed 87 wraps back to 0.
      switch (f / 10 % 8) {
        case 0:
          // Nothing is registered at this path, so the ordinary server answers it with a 404.
          feed.url = web.url("/missing" + n);
          feed.error = qvtest::escapeRegex("http error: 404 Not Found");
          break;
        case 1:
          raw.on("/err" + n, [](qvtest::RawConn& c) {
            c.send(qvtest::httpHead(500, "text/plain", 5) + "oops\n");
          });
          feed.url = raw.url("/err" + n);
          feed.error = qvtest::escapeRegex("http error: 500 Internal Server Error");
          break;
        case 2:
          // A short binary header padded to 516 bytes and served as octet-stream, which the reader
          // cannot recognise as any feed type.
          web.set("/bin" + n, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(500, '\x7f'),
                  "application/octet-stream");
          feed.url = web.url("/bin" + n);
          feed.error = "Failed to detect feed type";
          break;
        case 3:
          web.set("/page" + n, "<!DOCTYPE html>\n<html><head><title>Home</title></head><body>hi</body></html>",
                  "text/html");
          feed.url = web.url("/page" + n);
          feed.error = "Failed to detect feed type";
          break;
        case 4: {
          const std::string body = qvtest::rss(qvtest::numberedItems(kItems, 200, f * 10));
          // The handler captures body by value, so it still owns the bytes when it runs after this
          // loop iteration has ended.
          raw.on("/reset" + n, [body](qvtest::RawConn& c) {
            c.send(qvtest::httpHead(200, "application/rss+xml", static_cast<long long>(body.size())));
            // Half of the announced body is sent and then the connection is reset. Any reason text
            // is accepted after the fixed "Get" prefix with the quoted URL.
            c.send(std::string_view(body).substr(0, body.size() / 2));
            c.reset();
          });
          feed.url = raw.url("/reset" + n);
          feed.error = qvtest::escapeRegex("Get \"" + feed.url + "\": ") + ".+";
          break;
        }
        case 5:
          // The closing tag does not match the opening title tag, so the XML is malformed. The
          // pattern ".+" accepts whatever reason the parser gives.
          web.set("/bad" + n + ".xml",
                  "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><item><title>a</titel></item>"
                  "</channel></rss>\n");
          feed.url = web.url("/bad" + n + ".xml");
          feed.error = ".+";
          break;
        case 6: {
          auto items = qvtest::numberedItems(kItems, 200, f * 10);
          // Item 2 loses its date, and its title is what the expected log message names for the
          // undated item.
          items[2].pubDate.clear();
          items[2].title = "Undated &amp;amp; late";
          web.set("/undated" + n + ".xml", qvtest::rss(items));
          feed.url = web.url("/undated" + n + ".xml");
          feed.error = qvtest::escapeRegex("unknown publish datetime for " + feed.url + " feed, item Undated & late");
          break;
        }
        default:
          // Kind 7 (the default case) points at the bound port that is never listening, so the
          // connection is refused.
          feed.url = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/f" + n + ".xml";
          feed.error = qvtest::escapeRegex("Get \"" + feed.url + "\": ") + ".+";
          break;
      }
    }
    // Each feed's timestamp file, digest file and echo area carry its index, which lets the checks
    // below find them by number.
    entries += "  - url: " + feed.url + "\n    timestamp_file: t" + n + ".ts\n    output_file: d" + n +
               ".txt\n    echo: AREA." + n + "\n";
    feeds.push_back(std::move(feed));
  }
  dir.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: in\nlogfile: q.log\nfeeds:\n" + entries);

  auto r = qvtest::runProgram(QV_BINARY, {"c.yaml"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // Every line is whole and belongs to one feed (or is the banner).
  auto log = qvtest::splitLog(qvtest::readAll(dir / "q.log"));
  // A stray is a log line that belongs to no whole message, for example two feeds' writes
  // interleaved on one line.
  EXPECT_TRUE(log.strays.empty()) << log.strays.size() << " torn lines, the first: " << log.strays.front();
  std::map<std::string, std::vector<std::string>> byUrl;
  int banners = 0;
  for (const auto& m : log.messages) {
    // The banner is the only message without a "[url] " prefix. Exactly one banner is expected per
    // run.
    if (m.rfind("Quorvane ", 0) == 0) {
      ++banners;
      continue;
    }
    // Each message has the form "[url] text"; it is filed under the text between the brackets.
    auto close = m.find("] ");
    ASSERT_TRUE(m.size() > 1 && m[0] == '[' && close != std::string::npos) << m;
    byUrl[m.substr(1, close - 1)].push_back(m.substr(close + 2));
  }
  EXPECT_EQ(banners, 1);
  // Every feed, good or bad, must have logged under its own URL, which makes 500 keys.
  EXPECT_EQ(byUrl.size(), static_cast<std::size_t>(kFeeds));

  auto in = qvtest::readInbound(dir / "in");
  EXPECT_TRUE(in.broken.empty()) << in.broken.front();
  EXPECT_TRUE(in.temporaries.empty());
  int good = 0;
  for (int f = 0; f < kFeeds; ++f) {
    const Feed& feed = feeds[static_cast<std::size_t>(f)];
    const std::string n = std::to_string(f);
    // Good feeds never had a timestamp file, which is why their second log line reports a missing
    // file before all items are processed.
    const auto& lines = byUrl[feed.url];
    if (feed.error.empty()) {
      ++good;
      EXPECT_EQ(lines, (std::vector<std::string>{
                           "Fetching..",
                           "Error reading timestamp for the feed: open t" + n + ".ts: No such file or directory",
                           "Will process all available items for the feed", "Processed 4 items"}))
          << feed.url;
      // The stored time is the stamp of the feed's last item, f*10 + 3. For feed 12 that is stamp
      // 123.
      EXPECT_EQ(qvtest::readAll(dir / ("t" + n + ".ts")), qvtest::numberedStamp(f * 10 + kItems - 1));
      const std::string digest = qvtest::readAll(dir / ("d" + n + ".txt"));
      for (int i = 0; i < kItems; ++i) {
        const std::string title = "Item " + std::to_string(f * 10 + i);
        EXPECT_NE(digest.find("\nSubj: " + title + "\n"), std::string::npos) << title;
        // Each title must appear in exactly one inbound message. A count of 2 would mean a feed
        // was sent twice.
        EXPECT_EQ(in.subjects.count(title), 1u) << title;
      }
    } else {
      ASSERT_EQ(lines.size(), 2u) << feed.url;
      EXPECT_EQ(lines[0], "Fetching..");
      // std::regex_match must match the whole line, so the reason pattern has to cover the text up
      // to its end.
      EXPECT_TRUE(std::regex_match(lines[1], std::regex("Error fetching the feed: " + feed.error))) << lines[1];
      // A failed feed leaves neither a timestamp file nor a digest behind.
      EXPECT_FALSE(qvtest::exists(dir / ("t" + n + ".ts")));
      EXPECT_FALSE(qvtest::exists(dir / ("d" + n + ".txt")));
    }
  }
  // 500 − 50 = 450 good feeds, and each one yields one packet.
  EXPECT_EQ(good, kFeeds - kFeeds / 10);
  EXPECT_EQ(in.packets.size(), static_cast<std::size_t>(good));
}

// 3,000 feeds, each with a digest and packets, under an open-file limit of
// 1,024 that cannot be raised: the feeds running at once are bounded, so
// none runs out of descriptors.
TEST(ManyFeeds, ThreeThousandUnderAnOpenFileLimitOf1024) {
  constexpr int kFeeds = 3000;
  qvtest::TempDir dir;
  qvtest::FeedServer web;
  qvtest::waitUntilServing(web);
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  std::string entries;
  for (int f = 0; f < kFeeds; ++f) {
    const std::string n = std::to_string(f);
    web.set("/f" + n + ".xml", qvtest::rss(qvtest::numberedItems(2, 100, f * 10)));
    entries += "  - url: " + web.url("/f" + n + ".xml") + "\n    timestamp_file: t" + n + ".ts\n    output_file: d" +
               n + ".txt\n    echo: AREA." + n + "\n";
  }
  dir.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: in\nlogfile: q.log\nfeeds:\n" + entries);

  // The shell lowers the descriptor limit and then replaces itself with the program. "$0" refers
  // to QV_BINARY, the first argument after the -c script, and the program gets c.yaml as its
  // argument.
  auto r = qvtest::runProgram("/bin/sh", {"-c", "ulimit -n 1024 && exec \"$0\" c.yaml", QV_BINARY}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string log = qvtest::readAll(dir / "q.log");
  int processed = 0;
  std::size_t firstError = std::string::npos;
  // Counts every completion line. Advancing at by one moves the search past the match just found.
  for (std::size_t at = 0; (at = log.find("] Processed 2 items\n", at)) != std::string::npos; ++at) ++processed;
  // Keeps the earliest position of any error marker. The result stays npos only when none of the
  // markers occurs.
  for (const char* bad : {"Error fetching", "Error writing", "Failed", "Too many open files"})
    firstError = std::min(firstError, log.find(bad));
  EXPECT_EQ(processed, kFeeds);
  // On failure, this prints 300 characters of the log starting at the first error.
  EXPECT_EQ(firstError, std::string::npos) << log.substr(firstError == std::string::npos ? 0 : firstError, 300);
  EXPECT_EQ(qvtest::readInbound(dir / "in").packets.size(), static_cast<std::size_t>(kFeeds));
}

}  // namespace
