// Preparing items ahead on the shared preparing threads gives the same
// articles, outputs and log lines, in the same order, as preparing each item
// on the run's own thread.
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>

#include "../e2e/feedserver.h"
#include "../e2e/pktread.h"
#include "../e2e/process.h"
#include "app/config/config.h"
#include "app/item/item_preparer.h"
#include "app/item/process_item.h"
#include "app/run/run.h"
#include "base/log.h"

namespace {

using qvtest::TempDir;

const char* const kFeedYaml = R"(
- url: http://127.0.0.1:1/unused
  timestamp_file: /tmp/unused.ts
  output_file: /tmp/unused.txt
  regexp_replaces: [["(\\w+)ing", "${1}ed"], ["^\\s*$", "-"]]
)";

// A validated configuration with one feed that has regular-expression
// replacements, and a literal replacer.
app::config replacingConfig() {
  auto cfg = app::decodeConfig(std::string("from_addr: 2:5020/1\ninbound_dir: /tmp\n"
                                           "replaces: [[\"node\", \"NODE\"], [\"&\", \"and\"]]\nfeeds:") +
                               kFeedYaml);
  EXPECT_TRUE(cfg) << cfg.error().message();
  auto st = cfg->validate();
  EXPECT_TRUE(st) << st.error().message();
  return std::move(*cfg);
}

// Items of every kind the preparation meets: markup with tables and lists,
// plain text, deferred descriptions (markup still escaped in the document),
// none at all.
struct Items {
  std::string document;  // what the deferred descriptions point into
  std::vector<feeds::Item> items;
  std::vector<const feeds::Item*> pointers;
};

Items makeItems(std::size_t n) {
  Items r;
  for (std::size_t i = 0; i < n; ++i) r.document += "&lt;p&gt;deferred &amp;amp; escaped item " + std::to_string(i) +
                                                    " running&lt;/p&gt;|";
  r.items.resize(n);
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    feeds::Item& it = r.items[i];
    it.title = "Node &amp; item " + std::to_string(i) + (i % 5 == 0 ? " &#x416;" : "");
    std::size_t bar = r.document.find('|', at);
    switch (i % 4) {
      case 0:
        it.description = "<p>Working <b>node</b> " + std::to_string(i) +
                         "</p><table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>" + std::to_string(i) +
                         "</td></tr></table><ul><li>x</li><li>y</li></ul>";
        break;
      case 1: it.descriptionMarkup = std::string_view(r.document).substr(at, bar - at); break;
      case 2: it.description = "plain text, nothing to render & sing"; break;
      case 3: break;  // no description
    }
    at = bar + 1;
  }
  for (const auto& it : r.items) r.pointers.push_back(&it);
  return r;
}

void expectSame(const app::PreparedItem& got, const app::PreparedItem& want, std::size_t k) {
  EXPECT_EQ(got.subj, want.subj) << "item " << k;
  EXPECT_EQ(got.text, want.text) << "item " << k;
  EXPECT_EQ(got.renderError, want.renderError) << "item " << k;
}

TEST(ItemPreparer, AheadGivesWhatPreparingInPlaceGives) {
  const app::config cfg = replacingConfig();
  const app::configFeed& feed = cfg.Feeds[0];
  Items items = makeItems(150);
  std::vector<app::PreparedItem> want;
  for (const auto* it : items.pointers) want.push_back(app::prepareItem(feed, *it, cfg.replacer.get()));
  ASSERT_NE(want[0].text.find("NODE"), std::string::npos);
  ASSERT_NE(want[1].text.find("and escaped"), std::string::npos);
  ASSERT_NE(want[1].text.find("runned"), std::string::npos);

  for (std::size_t window : {1, 3, 64, 1000}) {
    app::ItemPreparer prep(feed, cfg.replacer.get(), items.pointers, true, window);
    EXPECT_TRUE(prep.ahead());
    for (std::size_t k = 0; k < items.pointers.size(); ++k) expectSame(prep.next(), want[k], k);
  }
  app::ItemPreparer inPlace(feed, cfg.replacer.get(), items.pointers, false);
  EXPECT_FALSE(inPlace.ahead());
  for (std::size_t k = 0; k < items.pointers.size(); ++k) expectSame(inPlace.next(), want[k], k);
}

TEST(ItemPreparer, StoppingEarlyAndManyRunsAtOnce) {
  const app::config cfg = replacingConfig();
  const app::configFeed& feed = cfg.Feeds[0];
  Items items = makeItems(400);
  std::vector<app::PreparedItem> want;
  for (const auto* it : items.pointers) want.push_back(app::prepareItem(feed, *it, cfg.replacer.get()));

  {  // never taken from: the items go right after the preparer, so a
     // preparing thread still at them would read freed memory (caught
     // under AddressSanitizer)
    Items gone = makeItems(400);
    {
      app::ItemPreparer prep(feed, cfg.replacer.get(), gone.pointers, true, 32);
      EXPECT_TRUE(prep.ahead());
    }
  }
  {  // a run that stops after a few items, then takes one more in place
    app::ItemPreparer prep(feed, cfg.replacer.get(), items.pointers, true, 32);
    for (std::size_t k = 0; k < 5; ++k) expectSame(prep.next(), want[k], k);
    prep.stop();
    EXPECT_FALSE(prep.ahead());
    expectSame(prep.next(), want[5], 5);
  }
  // Runs of many feeds share the preparing threads.
  std::vector<std::thread> runs;
  for (int r = 0; r < 8; ++r) {
    runs.emplace_back([&, r] {
      app::ItemPreparer prep(feed, cfg.replacer.get(), items.pointers, true, 1 + r * 7);
      std::size_t stopAt = r % 2 ? items.pointers.size() : 50 + r;
      for (std::size_t k = 0; k < stopAt; ++k) {
        app::PreparedItem got = prep.next();
        if (got.text != want[k].text || got.subj != want[k].subj) {
          ADD_FAILURE() << "run " << r << " item " << k;
          return;
        }
      }
    });
  }
  for (auto& t : runs) t.join();
}

// --- whole runs -------------------------------------------------------------

// Log lines without the date and time, with `dir` written as "DIR" and
// packet names as "NAME".
std::vector<std::string> logLines(const std::string& log, const std::string& dir) {
  std::vector<std::string> out;
  std::istringstream in(log);
  static const std::regex pktName("[0-9a-f]{8}\\.pk[t_]");
  for (std::string line; std::getline(in, line);) {
    line = line.substr(std::min<std::size_t>(line.size(), 20));  // "2024/03/01 07:05:09 "
    for (std::size_t at; (at = line.find(dir)) != std::string::npos;) line.replace(at, dir.size(), "DIR");
    out.push_back(std::regex_replace(line, pktName, "NAME"));
  }
  return out;
}

struct RunResult {
  std::vector<std::string> log;
  std::string digest, timestamp;
  std::vector<qvtest::PackedMsg> messages;  // of every packet, by MSGID
};

// A loopback shortening service: links with "fail" get an error, the others
// a short link; a link with "break" first moves `breakDir` away, so that
// the packets of the items from there on cannot be created.
class Shortener {
 public:
  Shortener() {
    svr_.set_keep_alive_max_count(1);  // no connection left for stop() to wait on
    svr_.Post("/shorten", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.body.find("break") != std::string::npos && !breakDir.empty())
        std::rename(breakDir.c_str(), (breakDir + ".gone").c_str());
      if (req.body.find("fail") != std::string::npos) {
        res.set_content(R"({"error":"limit reached"})", "application/json");
      } else {
        res.set_content(R"({"result_url":"https://s.example/)" + std::to_string(req.body.size()) + "\"}",
                        "application/json");
      }
    });
    port_ = svr_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
  }
  ~Shortener() {
    svr_.stop();
    thread_.join();
  }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/shorten"; }
  std::string breakDir;

 private:
  httplib::Server svr_;
  std::thread thread_;
  int port_ = 0;
};

// `endpoint`, when given, is the shortening service's address instead of the
// loopback one.
RunResult runOnce(const std::string& feedUrl, std::size_t aheadMin, bool breakMidway, int maxMessages,
                  const std::string& endpoint = "") {
  TempDir d;
  ::mkdir((d / "in").c_str(), 0755);
  std::string yaml = "from_addr: 2:5020/9999.1\ninbound_dir: " + d / "in" +
                     "\nreplaces: [[\"node\", \"NODE\"]]\npkt_max_messages: " + std::to_string(maxMessages) +
                     "\nfeeds:\n  - url: " + feedUrl + "\n    timestamp_file: " + d / "feed.ts" +
                     "\n    output_file: " + d / "digest.txt" +
                     "\n    echo: TEST.AREA\n    shorten_url_longer: 40\n"
                     "    regexp_replaces: [[\"(\\\\w+)ing\", \"${1}ed\"]]\n";
  auto cfg = app::decodeConfig(yaml);
  EXPECT_TRUE(cfg) << cfg.error().message();
  EXPECT_TRUE(cfg->validate());

  Shortener shortener;
  if (breakMidway) shortener.breakDir = d / "in";
  app::UrlShortener client(endpoint.empty() ? shortener.endpoint() : endpoint);

  const std::string logPath = d / "q.log";
  int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  base::setLogFd(fd);
  app::doFeed(*cfg, cfg->Feeds[0], app::RunTuning{.prepareAheadMinItems = aheadMin, .shortener = &client});
  base::setLogFd(2);
  ::close(fd);

  RunResult r;
  r.log = logLines(qvtest::readAll(logPath), d.path());
  if (qvtest::exists(d / "digest.txt")) r.digest = qvtest::readAll(d / "digest.txt");
  if (qvtest::exists(d / "feed.ts")) r.timestamp = qvtest::readAll(d / "feed.ts");
  std::string inbound = qvtest::exists(d / "in") ? d / "in" : d / "in.gone";
  std::vector<qvtest::Packet> packets;
  for (const auto& name : qvtest::listDir(inbound)) {
    std::string err;
    packets.push_back(qvtest::parsePacket(qvtest::readAll(inbound + "/" + name), &err));
    EXPECT_EQ(err, "") << name;
  }
  // Packet names are random: put the packets in the order of their messages' MSGIDs.
  for (const auto& p : packets)
    for (const auto& m : p.messages) r.messages.push_back(m);
  std::sort(r.messages.begin(), r.messages.end(),
            [](const qvtest::PackedMsg& a, const qvtest::PackedMsg& b) { return a.kludges < b.kludges; });
  return r;
}

std::string feedWith(std::size_t n) {
  std::vector<qvtest::FeedItem> items;
  for (std::size_t i = 0; i < n; ++i) {
    qvtest::FeedItem it;
    it.title = "node item " + std::to_string(i);
    std::string kind = i == 30 ? "break" : i % 9 == 3 ? "fail" : "fine";
    it.link = i % 3 == 0 ? "http://example.org/a/long/link/that/gets/shortened/" + kind + "/" + std::to_string(i)
                         : "http://example.org/" + std::to_string(i);
    it.guid = "g" + std::to_string(i);
    it.pubDate = "Fri, 01 Mar 2024 " + std::to_string(10 + i / 60) + ":" + (i % 60 < 10 ? "0" : "") +
                 std::to_string(i % 60) + ":00 +0300";
    it.description = i % 10 == 3 ? "" : "&lt;p&gt;Running node &amp;amp; " + std::to_string(i) +
                                          "&lt;/p&gt;&lt;ul&gt;&lt;li&gt;one&lt;/li&gt;&lt;/ul&gt;";
    items.push_back(it);
  }
  return qvtest::rss(items);
}

void expectSameRun(const RunResult& a, const RunResult& b) {
  EXPECT_EQ(a.log, b.log);
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.timestamp, b.timestamp);
  ASSERT_EQ(a.messages.size(), b.messages.size());
  for (std::size_t i = 0; i < a.messages.size(); ++i) {
    EXPECT_EQ(a.messages[i].subj, b.messages[i].subj);
    EXPECT_EQ(a.messages[i].kludges, b.messages[i].kludges);
    EXPECT_EQ(a.messages[i].rawText, b.messages[i].rawText);
  }
}

TEST(RunAhead, SameOutputsAndLogAsInPlace) {
  qvtest::FeedServer srv;
  srv.set("/feed.xml", feedWith(200));
  RunResult inPlace = runOnce(srv.url("/feed.xml"), 0, false, 0);
  RunResult ahead = runOnce(srv.url("/feed.xml"), 1, false, 0);
  expectSameRun(inPlace, ahead);
  // The run did what the comparison relies on.
  ASSERT_FALSE(inPlace.log.empty());
  EXPECT_EQ(inPlace.log.back(), "[" + srv.url("/feed.xml") + "] Processed 200 items");
  EXPECT_EQ(inPlace.messages.size(), 200u);
  int shortenFailures = 0;
  for (const auto& line : inPlace.log) shortenFailures += line.find("Failed to shorten the URL") != std::string::npos;
  EXPECT_EQ(shortenFailures, 21);
  EXPECT_NE(inPlace.digest.find("https://s.example/"), std::string::npos);
  EXPECT_NE(inPlace.digest.find("Runned NODE & 0"), std::string::npos);
}

TEST(RunAhead, StopsAtTheSameWriteError) {
  qvtest::FeedServer srv;
  srv.set("/feed.xml", feedWith(200));
  // One message per packet; the inbound directory goes away while item 30
  // is converted, so its packet cannot be created.
  RunResult inPlace = runOnce(srv.url("/feed.xml"), 0, true, 1);
  RunResult ahead = runOnce(srv.url("/feed.xml"), 1, true, 1);
  expectSameRun(inPlace, ahead);
  ASSERT_GE(inPlace.log.size(), 2u);
  EXPECT_NE(inPlace.log.back().find("Error writing an item to pkt: error opening output pkt file"),
            std::string::npos)
      << inPlace.log.back();
  EXPECT_EQ(inPlace.messages.size(), 30u);
  // The state was stored with each packet finished: the time of the 30th
  // item, the last in a finished packet.
  EXPECT_EQ(inPlace.timestamp, "Fri, 01 Mar 2024 10:29:00 +0300\n");
}

// A shortening service that does not answer is asked once in a run: one
// failure, one line saying so, and every other long link kept as it is.
TEST(RunAhead, SilentShortenerIsAskedOnce) {
  qvtest::FeedServer srv;
  srv.set("/feed.xml", feedWith(60));
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // bound, never listening: refused
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string dead = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/shorten";
  RunResult r = runOnce(srv.url("/feed.xml"), 1, false, 0, dead);
  ::close(fd);
  const std::string prefix = "[" + srv.url("/feed.xml") + "] ";
  std::vector<std::string> shortening;
  for (const auto& line : r.log)
    if (line.find("shorten") != std::string::npos) shortening.push_back(line);
  ASSERT_EQ(shortening.size(), 2u) << ::testing::PrintToString(r.log);
  EXPECT_TRUE(shortening[0].starts_with(prefix + "Failed to shorten the URL \"http://example.org/a/long/link/"
                                                 "that/gets/shortened/fine/0\" Post \"" + dead + "\": "))
      << shortening[0];
  EXPECT_EQ(shortening[1], prefix + "cleanuri.com did not answer: links are not shortened for the rest of the run");
  EXPECT_EQ(r.log.back(), prefix + "Processed 60 items");
  EXPECT_NE(r.digest.find("http://example.org/a/long/link/that/gets/shortened/fine/54"), std::string::npos);
}

}  // namespace
