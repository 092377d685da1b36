// The fetch of a feed's run against a loopback server that counts and
// checks the requests: conditional requests and the state kept for them,
// Retry-After, the User-Agent, the charset of the reply, links resolved
// against the address fetched, and the hints for the sysop (a permanent
// redirect, the feeds an HTML page names).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/config/config.h"
#include "app/run/polite_fetch.h"
#include "app/run/run.h"
#include "base/log.h"
#include "base/time.h"
#include "tests/net/loopback_server.h"
#include "tests/support/files.h"

namespace {

// A request as the server saw it.
struct Seen {
  std::string path, ifNoneMatch, ifModifiedSince, accept, userAgent;
  bool hasIfNoneMatch = false, hasIfModifiedSince = false;
};

// Serves each path with its handler; records every request.
class Server {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  Server() {
    srv_.http.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      Handler h;
      {
        std::lock_guard<std::mutex> lock(mu_);
        seen_.push_back({req.path, req.get_header_value("If-None-Match"), req.get_header_value("If-Modified-Since"),
                         req.get_header_value("Accept"), req.get_header_value("User-Agent"),
                         req.has_header("If-None-Match"), req.has_header("If-Modified-Since")});
        if (auto it = handlers_.find(req.path); it != handlers_.end()) h = it->second;
      }
      if (h) h(req, res);
      else res.status = 404;
    });
    srv_.start();
  }

  void on(const std::string& path, Handler h) {
    std::lock_guard<std::mutex> lock(mu_);
    handlers_[path] = std::move(h);
  }
  // A fixed reply.
  void serve(const std::string& path, std::string body, std::string type) {
    on(path, [body, type](const httplib::Request&, httplib::Response& res) { res.set_content(body, type.c_str()); });
  }
  void redirect(const std::string& path, int status, const std::string& to) {
    on(path, [status, to](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_header("Location", to);
    });
  }

  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }
  int hits(const std::string& path) {
    int n = 0;
    for (const Seen& s : seen()) n += s.path == path;
    return n;
  }
  std::string url(const std::string& path) const { return srv_.url(path); }

 private:
  std::mutex mu_;
  std::map<std::string, Handler> handlers_;
  std::vector<Seen> seen_;
  qvtest::LoopbackServer srv_;  // last: stopped before what its handler uses
};

std::string rssItem(const std::string& title, const std::string& link, const std::string& minute,
                    const std::string& description = "x") {
  return "<item><title>" + title + "</title><link>" + link + "</link><pubDate>Mon, 05 Jan 2026 00:" + minute +
         ":00 +0000</pubDate><description>" + description + "</description></item>";
}

std::string rss(const std::string& items, const std::string& prolog = "<?xml version=\"1.0\"?>") {
  return prolog + "<rss version=\"2.0\"><channel><title>t</title>" + items + "</channel></rss>";
}

class PoliteFetch : public ::testing::Test {
 protected:
  void SetUp() override { ::mkdir((dir / "in").c_str(), 0755); }

  // One feed into the digest and packets; `extra` goes at the top level,
  // `feedExtra` into the feed.
  void configure(const std::string& path, const std::string& extra = "", const std::string& feedExtra = "") {
    feedPath = path;
    auto c = app::decodeConfig("from_addr: 1:23/456.7\ninbound_dir: " + dir / "in" + "\n" + extra +
                               "feeds:\n  - url: " + srv.url(path) + "\n    timestamp_file: " + dir / "f.ts" +
                               "\n    output_file: " + dir / "d.txt" + "\n    echo: NEWS.TEST\n" + feedExtra);
    ASSERT_TRUE(c) << c.error().message();
    ASSERT_TRUE(c->validate());
    cfg = std::move(*c);
  }

  std::string line(const std::string& msg) const { return "[" + srv.url(feedPath) + "] " + msg; }

  // Runs the feed at `now`; returns its log lines without date and time.
  std::vector<std::string> run(std::optional<base::Time> now = std::nullopt, bool dryRun = false) {
    const std::string logPath = dir / "q.log";
    int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    base::setLogFd(fd);
    outcome = app::doFeed(cfg, cfg.Feeds[0], {.start = now, .dryRun = dryRun});
    base::setLogFd(2);
    ::close(fd);
    std::vector<std::string> out;
    std::istringstream in(qvtest::readAll(logPath));
    for (std::string l; std::getline(in, l);) out.push_back(l.size() >= 20 ? l.substr(20) : l);
    return out;
  }

  // Every file the run may write, with its content and modification time.
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> out;
    for (const std::string& sub : {std::string(), std::string("in/")}) {
      for (const std::string& name : qvtest::listDir(dir / sub)) {
        if (name == "q.log" || name == "in") continue;
        struct stat st {};
        ::stat((dir / (sub + name)).c_str(), &st);
        out[sub + name] = qvtest::readAll(dir / (sub + name)) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec);
      }
    }
    return out;
  }

  std::string digest() { return qvtest::readAll(dir / "d.txt"); }

  qvtest::TempDir dir;
  Server srv;
  app::config cfg;
  std::string feedPath;
  app::FeedOutcome outcome;  // of the last run
};

const std::string kEtag = "W/\"v1-\xC3\xA9 x\"";  // obs-text and a blank, sent back byte for byte
const std::string kLastModified = "Mon, 05 Jan 2026 00:01:00 GMT";

// The wait a log line names: the local clock.
std::string localTime(std::int64_t sec) { return base::formatLogTime(base::inZone(sec, 0, base::localZone())); }

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string httpDate(std::int64_t sec) {
  const time_t t = static_cast<time_t>(sec);
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

base::Time at(std::int64_t sec) { return base::Time{sec, 0, 0, "UTC"}; }

// A second run sends the validators of the first back exactly; the 304 it
// gets is one line, and no file changes. A changed feed is fetched whole and
// its new validators replace the old ones; without the timestamp file the
// whole feed is asked for.
TEST_F(PoliteFetch, ConditionalRequestsSendTheValidatorsBackAndA304WritesNothing) {
  std::mutex mu;
  std::string etag = kEtag, body = rss(rssItem("One", "http://h/1", "01"));
  srv.on("/f.xml", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    if (req.get_header_value("If-None-Match") == etag) {
      res.status = 304;
      return;
    }
    res.set_header("ETag", etag);
    res.set_header("Last-Modified", kLastModified);
    res.set_content(body, "application/rss+xml");
  });
  configure("/f.xml", "conditional_get: true\n");
  const std::string state = dir / "f.ts.http";

  auto log = run();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log.back(), line("Processed 1 items"));
  EXPECT_EQ(qvtest::readAll(state), "etag: " + kEtag + "\nlast-modified: " + kLastModified + "\n");

  const auto before = files();
  EXPECT_EQ(run(), (std::vector<std::string>{line("Fetching.."), line("Feed not modified since the last run")}));
  EXPECT_EQ(files(), before);

  {
    std::lock_guard<std::mutex> lock(mu);
    etag = "\"v2\"";
    body = rss(rssItem("One", "http://h/1", "01") + rssItem("Two", "http://h/2", "02"));
  }
  EXPECT_EQ(run(), (std::vector<std::string>{line("Fetching.."), line("Processed 1 items")}));
  EXPECT_EQ(qvtest::readAll(state), "etag: \"v2\"\nlast-modified: " + kLastModified + "\n");

  ASSERT_EQ(::unlink((dir / "f.ts").c_str()), 0);
  log = run();
  EXPECT_EQ(log.back(), line("Processed 2 items"));

  const auto seen = srv.seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_FALSE(seen[0].hasIfNoneMatch || seen[0].hasIfModifiedSince);
  for (int i : {1, 2}) {
    EXPECT_EQ(seen[i].ifNoneMatch, kEtag) << i;
    EXPECT_EQ(seen[i].ifModifiedSince, kLastModified) << i;
  }
  EXPECT_FALSE(seen[3].hasIfNoneMatch || seen[3].hasIfModifiedSince);  // no timestamp file: all is wanted
  for (const Seen& s : seen) EXPECT_EQ(s.accept, app::kFeedAccept);
}

// Without conditional_get the requests are as they always were, and nothing
// is kept.
TEST_F(PoliteFetch, ByDefaultEveryRunFetchesTheWholeFeed) {
  srv.on("/f.xml", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("ETag", "\"v1\"");
    res.set_header("Last-Modified", kLastModified);
    res.set_content(rss(rssItem("One", "http://h/1", "01")), "application/rss+xml");
  });
  configure("/f.xml");
  run();
  EXPECT_EQ(run(), (std::vector<std::string>{line("Fetching.."), line("No new items")}));
  for (const Seen& s : srv.seen()) {
    EXPECT_FALSE(s.hasIfNoneMatch || s.hasIfModifiedSince);
    EXPECT_EQ(s.accept, "*/*");
    EXPECT_EQ(s.userAgent, net::userAgent());
  }
  EXPECT_FALSE(qvtest::exists(dir / "f.ts.http"));
}

// The validators are stored only when the run left nothing for a later one:
// a 304 would otherwise keep what it left from ever being handled.
TEST_F(PoliteFetch, ValidatorsAreKeptOnlyWhenTheRunLeftNothingBehind) {
  srv.on("/f.xml", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("ETag", "\"v1\"");
    res.set_content(rss(rssItem("Now", "http://h/1", "01") +
                        "<item><title>Later</title><pubDate>Thu, 10 Jan 2036 12:00:00 +0000</pubDate></item>"),
                    "application/rss+xml");
  });
  configure("/f.xml", "conditional_get: true\n");
  const base::Time start = base::fromCivil(2026, 1, 10, 12, 0, 0, 0, 0, "UTC");
  run(start, /*dryRun=*/true);
  EXPECT_FALSE(qvtest::exists(dir / "f.ts.http")) << "a dry run writes nothing";
  auto log = run(start);
  EXPECT_EQ(log.back(), line("Processed 1 items"));
  EXPECT_FALSE(qvtest::exists(dir / "f.ts.http")) << "an item was held back";
  run(start);
  EXPECT_FALSE(srv.seen().back().hasIfNoneMatch);
}

// A 429 with Retry-After: 3600 is not requested again within the hour, then
// is; each run in between says until when it waits.
TEST_F(PoliteFetch, RetryAfterIsKeptAndEachRunSaysUntilWhen) {
  std::atomic<int> requests{0};
  srv.on("/f.xml", [&](const httplib::Request&, httplib::Response& res) {
    if (++requests == 1) {
      res.status = 429;
      res.set_header("Retry-After", "3600");
      res.set_content("slow down", "text/plain");
      return;
    }
    res.set_content(rss(rssItem("One", "http://h/1", "01")), "application/rss+xml");
  });
  configure("/f.xml", "conditional_get: true\n");
  const std::int64_t t0 = base::now().sec;
  const std::string waits = line("Not fetched: the server asked to wait until " + localTime(t0 + 3600));

  EXPECT_EQ(run(at(t0)), (std::vector<std::string>{
                             line("Fetching.."), line("Error fetching the feed: http error: 429 Too Many Requests"),
                             line("The server asked to wait: not fetched again until " + localTime(t0 + 3600))}));
  EXPECT_EQ(qvtest::readAll(dir / "f.ts.http"), "retry-until: " + std::to_string(t0 + 3600) + "\n");
  EXPECT_EQ(run(at(t0 + 1)), std::vector<std::string>{waits});
  EXPECT_EQ(run(at(t0 + 3599)), std::vector<std::string>{waits});
  EXPECT_EQ(srv.hits("/f.xml"), 1);
  EXPECT_EQ(run(at(t0 + 3600)).back(), line("Processed 1 items"));
  EXPECT_EQ(srv.hits("/f.xml"), 2);
  EXPECT_FALSE(qvtest::exists(dir / "f.ts.http")) << "no validators, no wait: nothing to keep";
}

// A Retry-After date, or a 503, counts as well, for at most a week; without
// conditional_get a Retry-After is not kept.
TEST_F(PoliteFetch, RetryAfterDatesAreCappedAtAWeek) {
  const std::int64_t t0 = base::now().sec;
  srv.on("/f.xml", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 503;
    res.set_header("Retry-After", httpDate(t0 + 30 * 86400));
  });
  configure("/f.xml", "conditional_get: true\n");
  auto log = run(at(t0));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2], line("The server asked to wait: not fetched again until " + localTime(t0 + 7 * 86400)));
  EXPECT_EQ(outcome.status, app::FeedOutcome::Status::kFailed);
  EXPECT_EQ(outcome.waitUntil, t0 + 7 * 86400);
  // A wait ending more than a day after the run is an error at every run;
  // the last day of it is a quiet skip.
  struct Case {
    std::int64_t at;
    std::string line;
    app::FeedOutcome::Status status;
  };
  const std::string until = localTime(t0 + 7 * 86400);
  for (const Case& c :
       {Case{t0 + 1,
             "Error: the server asked to wait until " + until +
                 ", more than a day after this run; the feed is not fetched until then",
             app::FeedOutcome::Status::kFailed},
        Case{t0 + 6 * 86400 - 1, "Error: the server asked to wait until " + until +
                                     ", more than a day after this run; the feed is not fetched until then",
             app::FeedOutcome::Status::kFailed},
        Case{t0 + 6 * 86400, "Not fetched: the server asked to wait until " + until,
             app::FeedOutcome::Status::kSkipped},
        Case{t0 + 7 * 86400 - 1, "Not fetched: the server asked to wait until " + until,
             app::FeedOutcome::Status::kSkipped}}) {
    EXPECT_EQ(run(at(c.at)), std::vector<std::string>{line(c.line)}) << c.at - t0;
    EXPECT_EQ(outcome.status, c.status) << c.at - t0;
    EXPECT_EQ(outcome.waitUntil, t0 + 7 * 86400);
  }
  EXPECT_EQ(run(at(t0 + 7 * 86400)).size(), 3u);
  EXPECT_EQ(srv.hits("/f.xml"), 2);

  ::unlink((dir / "f.ts.http").c_str());
  configure("/f.xml");
  EXPECT_EQ(run(at(t0)).size(), 2u);
  EXPECT_EQ(run(at(t0)).size(), 2u);
  EXPECT_EQ(srv.hits("/f.xml"), 4);
  EXPECT_FALSE(qvtest::exists(dir / "f.ts.http"));
}

// The User-Agent: the feed's, else the top-level one, else the product token.
TEST_F(PoliteFetch, UserAgent) {
  srv.serve("/f.xml", rss(rssItem("One", "http://h/1", "01")), "application/rss+xml");
  configure("/f.xml", "user_agent: 'NodeBot/2.1 (+mailto:sysop@example.org)'\n");
  run();
  configure("/f.xml", "user_agent: NodeBot/2.1\n", "    user_agent: 'Feed-specific/1.0'\n");
  run();
  const auto seen = srv.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].userAgent, "NodeBot/2.1 (+mailto:sysop@example.org)");
  EXPECT_EQ(seen[1].userAgent, "Feed-specific/1.0");
}

// Feeds declared only by the charset of the reply come out as Cyrillic; an
// undeclared Latin-1 feed is read as windows-1252, which one line says; a
// document with bytes not valid in its encoding is one log line.
TEST_F(PoliteFetch, TheReplyCharsetAndReplacedCharacters) {
  srv.serve("/cp1251.xml", rss(rssItem("\xCF\xF0\xE8\xE2\xE5\xF2", "http://h/1", "01"), ""),
            "application/rss+xml; charset=windows-1251");
  srv.serve("/koi8.xml", rss(rssItem("\xF0\xD2\xC9\xD7\xC5\xD4", "http://h/2", "02")), "text/xml; charset=koi8-r");
  srv.serve("/latin1.xml", rss(rssItem("Caf\xE9 \xE0 S\xE3o Paulo", "http://h/3", "03")), "text/xml");
  srv.serve("/stray.xml", rss(rssItem("\u0421\u0442\u0440\u043E\u043A\u0430 \xE9", "http://h/4", "04")),
            "text/xml");
  struct Case {
    const char* path;
    std::string extra;  // the line after "Fetching.."
  } const cases[] = {
      {"/cp1251.xml", ""},
      {"/koi8.xml", ""},
      {"/latin1.xml", "The feed names no encoding and is not valid UTF-8: read as windows-1252"},
      {"/stray.xml", "The feed is not valid utf-8: 1 character replaced with U+FFFD"},
  };
  for (const Case& c : cases) {
    ::unlink((dir / "f.ts").c_str());
    configure(c.path);
    auto log = run();
    if (!c.extra.empty()) {
      ASSERT_EQ(log.size(), 5u) << c.path;
      EXPECT_EQ(log[1], line(c.extra));
    } else {
      EXPECT_EQ(log.size(), 4u) << c.path;
    }
  }
  const std::string d = digest();
  const std::string privet = "Subj: \u041F\u0440\u0438\u0432\u0435\u0442\n";  // both feeds
  EXPECT_NE(d.find(privet), d.rfind(privet)) << d;
  EXPECT_NE(d.find("Subj: Caf\u00E9 \u00E0 S\u00E3o Paulo\n"), std::string::npos) << d;
  EXPECT_NE(d.find("Subj: \u0421\u0442\u0440\u043E\u043A\u0430 \uFFFD\n"), std::string::npos) << d;
}

// With resolve_links, relative links of Atom without xml:base, RSS and JSON
// Feed come out absolute, against the address fetched after a redirect; in
// the item's link and in its body.
TEST_F(PoliteFetch, ResolveLinksAgainstTheAddressFetched) {
  const std::string body = "&lt;p&gt;See &lt;a href=\"img/x.png\"&gt;this&lt;/a&gt; and "
                           "&lt;a href=\"http://other.example/y\"&gt;that&lt;/a&gt;&lt;/p&gt;";
  srv.serve("/feeds/a.xml",
            "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>A</title><link href=\"/tag/v3.8.3\"/>"
            "<updated>2026-01-05T00:01:00Z</updated><summary type=\"html\">" + body + "</summary></entry></feed>",
            "application/atom+xml");
  srv.serve("/feeds/r.xml", rss(rssItem("R", "posts/2?x=1#c", "02", body)), "application/rss+xml");
  srv.serve("/feeds/j.json",
            R"({"version":"https://jsonfeed.org/version/1.1","items":[{"id":"1","title":"J","url":"../j/3",)"
            R"("date_published":"2026-01-05T00:03:00Z","content_html":"<p><a href=\"img/x.png\">this</a></p>"}]})",
            "application/feed+json");
  for (const char* name : {"a.xml", "r.xml", "j.json"}) srv.redirect(std::string("/r/") + name, 302, srv.url("/feeds/") + name);

  const std::string host = srv.url("");
  for (const char* name : {"a.xml", "r.xml", "j.json"}) {
    ::unlink((dir / "f.ts").c_str());
    configure(std::string("/r/") + name, "resolve_links: true\n");
    EXPECT_EQ(run().back(), line("Processed 1 items")) << name;
  }
  std::string d = digest();
  for (const std::string& want : {host + "/tag/v3.8.3\n", host + "/feeds/posts/2?x=1#c\n", host + "/j/3\n",
                                  "( " + host + "/feeds/img/x.png )", std::string("( http://other.example/y )")})
    EXPECT_NE(d.find(want), std::string::npos) << want << "\n" << d;
  EXPECT_EQ(d.find("( img/x.png )"), std::string::npos) << d;

  // By default the links stay as the feed gives them.
  ::unlink((dir / "d.txt").c_str());
  ::unlink((dir / "f.ts").c_str());
  configure("/r/r.xml");
  run();
  d = digest();
  EXPECT_NE(d.find("\nposts/2?x=1#c\n"), std::string::npos) << d;
  EXPECT_NE(d.find("( img/x.png )"), std::string::npos) << d;
}

// An HTML page given as the feed's address: after the usual error, the
// feeds the page names, so the sysop can correct the url.
TEST_F(PoliteFetch, AnHtmlPageNamesItsFeeds) {
  srv.serve("/blog/",
            "<!DOCTYPE html><html><head><title>Blog</title>"
            "<link rel=\"stylesheet\" href=\"/s.css\">"
            "<link rel=\"alternate\" hreflang=\"de\" href=\"/de/\">"
            "<link rel=\"Alternate\" type=\"application/rss+xml\" title=\"Posts\" href=\"feed.xml\">"
            "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"https://example.org/atom\">"
            "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"feed.xml\">"
            "</head><body><p>Hello</p></body></html>",
            "text/html");
  srv.serve("/plain", "<html><body>no feeds</body></html>", "text/html");
  configure("/blog/");
  EXPECT_EQ(run(), (std::vector<std::string>{
                       line("Fetching.."), line("Error fetching the feed: Failed to detect feed type"),
                       line("The page names these feeds; set one as the url: " + srv.url("/blog/feed.xml") +
                            ", https://example.org/atom")}));
  configure("/plain");
  EXPECT_EQ(run().size(), 2u);
}

// A permanent redirect is logged once per run with the new address; a
// temporary one first means the configured address is still the one to use.
TEST_F(PoliteFetch, APermanentRedirectNamesTheNewAddress) {
  srv.serve("/f.xml", rss(rssItem("One", "http://h/1", "01")), "application/rss+xml");
  srv.redirect("/old", 301, "/mid");
  srv.redirect("/mid", 308, srv.url("/f.xml"));
  srv.redirect("/moved-then-temp", 301, "/temp");
  srv.redirect("/temp", 302, "/f.xml");
  srv.redirect("/temp-first", 302, "/old");
  struct Case { const char* path; std::string movedTo; };
  for (const Case& c : {Case{"/old", srv.url("/f.xml")}, Case{"/moved-then-temp", srv.url("/temp")},
                        Case{"/temp-first", ""}}) {
    ::unlink((dir / "f.ts").c_str());
    configure(c.path);
    auto log = run();
    std::vector<std::string> moved;
    for (const std::string& l : log)
      if (l.find("moved permanently") != std::string::npos) moved.push_back(l);
    if (c.movedTo.empty()) {
      EXPECT_TRUE(moved.empty()) << c.path;
    } else {
      EXPECT_EQ(moved, std::vector<std::string>{line("The feed has moved permanently to " + c.movedTo +
                                                     ": update its url in the configuration")})
          << c.path;
      EXPECT_EQ(log.back(), line("Processed 1 items"));
    }
  }
}

}  // namespace
