// Feed servers that misbehave: connections reset or closed in the middle of
// a reply, a Content-Length that does not match the body, broken chunked or
// gzip coding, and servers that stall. A feed that did not arrive whole is
// an error in the log, and nothing of it is written anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <regex>

#include "../e2e/process.h"
#include "app/feed/fetch.h"
#include "faultkit.h"
#include "rawserver.h"

namespace {

using qvtest::RawConn;

// The run must leave this stored time untouched when the fetch fails.
const std::string kStamp = "Thu, 01 Jan 2026 00:00:00 +0000\n";

std::string feedBody() { return qvtest::rss(qvtest::numberedItems(20, 500)); }

// One bad reply, given the connection and the full feed body it can choose to send part of.
struct Misbehaviour {
  const char* name;
  std::function<void(RawConn&, const std::string& feed)> reply;
  // What follows "Error fetching the feed: " (a regular expression, in which
  // URL stands for the feed's address in double quotes).
  const char* error;
};

// gtest prints the parameter by its name instead of by its bytes.
void PrintTo(const Misbehaviour& m, std::ostream* os) { *os << m.name; }

class MisbehavingServer : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(MisbehavingServer, FeedIsNotTakenAndNothingIsWritten) {
  qvtest::TempDir dir;
  const std::string feed = feedBody();  // outlives the server's threads, which send it
  qvtest::RawServer srv;
  auto reply = GetParam().reply;
  // The handler holds feed by reference, since feed outlives the server, and a copy of the reply
  // function.
  srv.on("/f.xml", [&feed, reply](RawConn& c) { reply(c, feed); });
  const std::string url = srv.url("/f.xml");
  mkdir((dir / "in").c_str(), 0755);
  dir.write("f.ts", kStamp);
  dir.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: in\nlogfile: q.log\nfeeds:\n  - url: " + url +
                          "\n    timestamp_file: f.ts\n    output_file: d.txt\n    echo: NEWS.FAULT\n");

  auto r = qvtest::runProgram(QV_BINARY, {"c.yaml"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  auto log = qvtest::splitLog(qvtest::readAll(dir / "q.log"));
  EXPECT_TRUE(log.strays.empty());
  // The three messages are the banner, "Fetching.." and the error.
  ASSERT_EQ(log.messages.size(), 3u);
  EXPECT_EQ(log.messages[1], "[" + url + "] Fetching..");
  std::string pattern = std::regex_replace(std::string(GetParam().error), std::regex("URL"),
                                           qvtest::escapeRegex("\"" + url + "\""));
  // std::regex_match requires the whole message to match, including the escaped "[url] " prefix.
  EXPECT_TRUE(std::regex_match(log.messages[2], std::regex(qvtest::escapeRegex("[" + url + "] Error fetching the feed: ") + pattern)))
      << log.messages[2];

  // None of the partial feed is written: there is no digest, no inbound packet, and the timestamp
  // keeps its old value.
  EXPECT_FALSE(qvtest::exists(dir / "d.txt"));
  EXPECT_TRUE(qvtest::listDir(dir / "in").empty());
  EXPECT_EQ(qvtest::readAll(dir / "f.ts"), kStamp);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, MisbehavingServer,
    ::testing::Values(
        Misbehaviour{"ResetMidBody",
                     [](RawConn& c, const std::string& feed) {
                       // Announces the full length, sends half of the body, then resets the
                       // connection.
                       c.send(qvtest::httpHead(200, "application/rss+xml", static_cast<long long>(feed.size())));
                       c.send(std::string_view(feed).substr(0, feed.size() / 2));
                       c.reset();
                     },
                     "Get URL: .+"},
        Misbehaviour{"ResetAfterTheHead",
                     [](RawConn& c, const std::string& feed) {
                       c.send(qvtest::httpHead(200, "application/rss+xml", static_cast<long long>(feed.size())));
                       c.reset();
                     },
                     "Get URL: .+"},
        Misbehaviour{"ContentLengthTooLong",
                     [](RawConn& c, const std::string& feed) {
                       // Announces 1000 bytes more than the body holds, so the stream ends before
                       // the declared length is reached.
                       c.send(qvtest::httpHead(200, "application/rss+xml", static_cast<long long>(feed.size()) + 1000));
                       c.send(feed);
                     },
                     "Get URL: .+"},
        Misbehaviour{"ContentLengthTooShort",
                     [](RawConn& c, const std::string& feed) {
                       // Announces half of the body's length and sends all of it. Any reason is
                       // accepted here.
                       c.send(qvtest::httpHead(200, "application/rss+xml", static_cast<long long>(feed.size()) / 2));
                       c.send(feed);
                     },
                     ".+"},
        Misbehaviour{"ClosedWithoutAReply", [](RawConn&, const std::string&) {}, "Get URL: .+"},
        Misbehaviour{"NotHttp",
                     [](RawConn& c, const std::string&) { c.send("SSH-2.0-OpenSSH_9.2\r\nProtocol mismatch.\r\n"); },
                     "Get URL: .+"},
        Misbehaviour{"ChunkedBodyCut",
                     [](RawConn& c, const std::string& feed) {
                       // The chunked stream declares a single chunk of the whole feed's size,
                       // sends 100 bytes fewer, and never sends the terminating chunk before the
                       // connection closes.
                       c.send("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nTransfer-Encoding: chunked\r\n"
                              "Connection: close\r\n\r\n");
                       char size[32];
                       // Chunk sizes are written in hexadecimal, followed by CRLF.
                       std::snprintf(size, sizeof size, "%zx\r\n", feed.size());
                       c.send(size);
                       c.send(std::string_view(feed).substr(0, feed.size() - 100));
                     },
                     "Get URL: .+"},
        Misbehaviour{"CorruptGzip",
                     [](RawConn& c, const std::string&) {
                       // Ten leading bytes plus 400 filler bytes, sent with a matching
                       // Content-Length. The framing is correct, so the failure can only come from
                       // the declared gzip coding.
                       std::string junk = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03" + std::string(400, '\x5a');
                       c.send("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Encoding: gzip\r\n"
                              "Content-Length: " +
                              std::to_string(junk.size()) + "\r\nConnection: close\r\n\r\n");
                       c.send(junk);
                     },
                     "Get URL: .+"}),
    [](const auto& info) { return std::string(info.param.name); });

// The transfer's no-progress limit, at the fetch level (the program itself
// waits 300 seconds): a stalled server is given up and named.
struct Stall {
  const char* name;
  std::function<void(RawConn&, const std::string& feed)> reply;
};

void PrintTo(const Stall& s, std::ostream* os) { *os << s.name; }

class StalledServer : public ::testing::TestWithParam<Stall> {};

// Calls fetchFeed directly with a 1-second no-progress limit instead of running the program, whose
// limit is 300 seconds.
TEST_P(StalledServer, TransferIsAbortedNamingTheAddress) {
  const std::string feed = feedBody();  // outlives the server's threads, which send it
  qvtest::RawServer srv;
  auto reply = GetParam().reply;
  srv.on("/f.xml", [&feed, reply](RawConn& c) { reply(c, feed); });
  const std::string url = srv.url("/f.xml");
  auto r = feeds::fetchFeed(url, net::HttpOptions{.noProgressSeconds = 1});
  ASSERT_FALSE(r);
  // The message names the quoted address and the limit in seconds.
  EXPECT_EQ(r.error().message(), "Get \"" + url + "\": no data received for 1 seconds");
}

INSTANTIATE_TEST_SUITE_P(Replies, StalledServer,
                         ::testing::Values(Stall{"SilentAfterAccepting",
                                                 [](RawConn& c, const std::string&) { c.waitForStop(); }},
                                           Stall{"SilentMidBody",
                                                 [](RawConn& c, const std::string& feed) {
                                                   c.send(qvtest::httpHead(200, "application/rss+xml",
                                                                           static_cast<long long>(feed.size())));
                                                   c.send(std::string_view(feed).substr(0, feed.size() / 3));
                                                   // The handler stays silent until srv is destroyed.
                                                   // The destructor releases it, so the thread can be
                                                   // joined after the fetch has given up.
                                                   c.waitForStop();
                                                 }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
