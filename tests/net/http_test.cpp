/*
 * Tests net::httpGet and net::httpPostForm against a loopback httplib server whose handlers each
 * act out one server behaviour: redirect chains, error statuses, gzip bodies, stalls and trickles,
 * large or endless bodies, a proxy target and a request count. The HttpTest fixture registers
 * every route in SetUp before starting the server, and keeps the last headers seen on /feed and
 * the number of /own requests for the tests to inspect. Free-standing tests cover the helpers that
 * need no server: Retry-After parsing, form encoding and the proxy choice from environment
 * variables, which ScopedEnv sets and restores.
 */
#include "app/net/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/loopback_server.h"

namespace {

using qvtest::LoopbackServer;

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the request's headers so a test can check exactly what the client sent, also on the
    // last hop of a redirect.
    srv.http.Get("/feed", [this](const httplib::Request& req, httplib::Response& res) {
      lastHeaders = req.headers;
      res.set_content("<rss/>", "application/rss+xml");
    });
    srv.http.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      // A large error body: the tests expect the client to return none of it.
      res.set_content(std::string(100000, 'x'), "text/html");
    });
    srv.http.Get("/boom", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("oops", "text/plain");
    });
    // /hop/n redirects to /hop/n-1 until n is 0. Example: /hop/10 passes /hop/9 … /hop/1, 10
    // redirects, before /hop/0 answers "arrived".
    srv.http.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      int n = std::stoi(req.matches[1]);
      if (n == 0) {
        res.set_content("arrived", "text/plain");
      } else {
        // Odd n gives 302 and even n 301, which FinalAddressAndPermanentRedirects relies on; n
        // divisible by 3 gets a relative Location, so 3, 6 and 9 test relative ones.
        res.status = n % 2 ? 302 : 301;
        // alternate absolute and relative locations
        res.set_header("Location", n % 3 ? srv.url("/hop/" + std::to_string(n - 1))
                                         : "/hop/" + std::to_string(n - 1));
      }
    });
    srv.http.Get("/gzip", [](const httplib::Request& req, httplib::Response& res) {
      // Checked on the server thread: a client that stops offering gzip fails here.
      EXPECT_NE(req.get_header_value("Accept-Encoding").find("gzip"), std::string::npos);
      res.set_header("Content-Encoding", "gzip");
      // 5000 + 3 = 5003 decoded bytes, the exact size CapsTheDecodedBody tests against.
      res.set_content(qvtest::gzip(std::string(5000, 'z') + "end"), "text/xml");
    });
    srv.http.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
      // 3.5 seconds of silence before any reply, longer than the 1-second limit of the test.
      std::this_thread::sleep_for(std::chrono::milliseconds(3500));
      res.set_content("late", "text/plain");
    });
    srv.http.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // 3 seconds in all, but a byte every 0.2 seconds: a pause of a second
      // (the shortest limit of the tests) takes a delay 5 times as long.
      // (not a text type, so that httplib does not gzip and buffer it)
      res.set_chunked_content_provider("application/octet-stream", [](size_t off, httplib::DataSink& sink) {
        // off is the count of bytes sent so far; one byte goes out per call, so after 15 calls the
        // body ends.
        if (off >= 15) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sink.write("s", 1);
        return true;
      });
    });
    srv.http.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      // A byte every 1.2 seconds: never silent for 2 seconds, but under
      // 1 byte a second on average.
      res.set_chunked_content_provider("application/octet-stream", [](size_t off, httplib::DataSink& sink) {
        // After 8 single bytes the body ends, about 9.6 seconds in all.
        if (off >= 8) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        // Returning the write's result lets httplib stop the provider once the client has gone.
        return sink.write("t", 1);
      });
    });
    srv.http.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(10000, 'b'), "application/octet-stream");
    });
    srv.http.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      // Sends until the client hangs up (or 256 MiB, so that a broken
      // client cannot keep the test running).
      res.set_chunked_content_provider("application/octet-stream", [](size_t off, httplib::DataSink& sink) {
        // static, so the 64 KiB chunk is built once and shared by every call and every request.
        static const std::string chunk(64 * 1024, 'e');
        // 256u << 20 is 256 MiB.
        if (off >= (256u << 20)) {
          sink.done();
          return true;
        }
        return sink.write(chunk.data(), chunk.size());
      });
    });
    // Matches only a request whose target is this absolute URL, as a client sends it through a
    // proxy; UsesTheProxyFromTheEnvironment relies on it.
    srv.http.Get(R"(http://feeds\.invalid/feed)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("proxied", "text/plain");
    });
    srv.http.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
      // Echoes the content type and the body, so one comparison checks both.
      res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    srv.http.Post("/form303", [this](const httplib::Request&, httplib::Response& res) {
      res.status = 303;
      // PostsFormAndTurnsIntoGetOn303 expects the follow-up to arrive at /method, which has only a
      // GET route.
      res.set_header("Location", srv.url("/method"));
    });
    srv.http.Get("/method", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("GET", "text/plain");
    });
    srv.http.Get("/own", [this](const httplib::Request&, httplib::Response& res) {
      // Compared with srv.connections() to show each request came on a connection of its own.
      ++ownRequests;
      res.set_content(std::string(20000, 'o'), "application/octet-stream");
    });
    srv.http.Get("/limited", [](const httplib::Request&, httplib::Response& res) {
      res.status = 429;
      // The ETag holds a blank and quotes, so header values are checked byte for byte.
      res.set_header("Retry-After", "120");
      res.set_header("ETag", "W/\"x y\"");
      res.set_content(std::string(100000, 'r'), "text/plain");
    });
    srv.http.Get("/to-feed", [this](const httplib::Request&, httplib::Response& res) {
      res.status = 307;
      res.set_header("Location", srv.url("/feed"));
    });
    // Started only after every route is registered.
    srv.start();
  }

  // Atomic because the handler runs on server threads while the test reads it.
  std::atomic<int> ownRequests{0};
  LoopbackServer srv;  // after what its handlers use: stopped first
  // Written by the /feed handler; tests read it only after the request has returned.
  httplib::Headers lastHeaders;
};

TEST_F(HttpTest, GetReturnsBodyAndSendsOnlyUserAgent) {
  auto r = net::httpGet(srv.url("/feed"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->statusText, "200 OK");
  EXPECT_EQ(r->body, "<rss/>");
  EXPECT_EQ(net::userAgent(), "quorvane/0.3");
  EXPECT_EQ(lastHeaders.find("User-Agent")->second, "quorvane/0.3");
  // Besides the user agent, the client sends no cookie, conditional or credential header by
  // default.
  for (const char* h : {"Cookie", "If-Modified-Since", "If-None-Match", "Authorization"})
    EXPECT_EQ(lastHeaders.count(h), 0u) << h;
}

// /nowhere has no route, so httplib answers with its own 404; in every case the server sent a body
// and the reply carries none.
TEST_F(HttpTest, ErrorStatusesCarryTheStatusTextAndNoBody) {
  struct Case { const char* path; long status; const char* text; };
  for (const Case& c : {Case{"/missing", 404, "404 Not Found"},
                        Case{"/boom", 500, "500 Internal Server Error"},
                        Case{"/nowhere", 404, "404 Not Found"}}) {
    auto r = net::httpGet(srv.url(c.path));
    ASSERT_TRUE(r) << c.path << ": " << r.error().message();
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_EQ(r->statusText, c.text) << c.path;
    EXPECT_TRUE(r->body.empty()) << c.path;
  }
}

// /hop/10 needs exactly 10 redirects; /hop/11 needs 11, one more than allowed, so it ends in an
// error.
TEST_F(HttpTest, FollowsTenRedirectsButNotEleven) {
  auto ok = net::httpGet(srv.url("/hop/10"));
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->body, "arrived");

  auto tooMany = net::httpGet(srv.url("/hop/11"));
  ASSERT_FALSE(tooMany);
  EXPECT_EQ(tooMany.error().message(),
            "Get \"" + srv.url("/hop/11") + "\": stopped after 10 redirects");
}

// The reply names where it came from, and where the redirects led while
// every one from the start was permanent (/hop/n: 301 when n is even, 302
// when odd).
TEST_F(HttpTest, FinalAddressAndPermanentRedirects) {
  // movedTo is where the redirects led while each was permanent. /hop/2: 301 to /hop/1, then 302
  // to /hop/0, so movedTo is /hop/1. /hop/10: 301 to /hop/9, whose 302 ends the chain, so /hop/9.
  // /hop/1 and /hop/3 start with a 302, so movedTo stays empty.
  struct Case { const char* path; std::string finalUrl, movedTo; };
  for (const Case& c : {Case{"/feed", srv.url("/feed"), ""}, Case{"/hop/1", srv.url("/hop/0"), ""},
                        Case{"/hop/2", srv.url("/hop/0"), srv.url("/hop/1")},
                        Case{"/hop/10", srv.url("/hop/0"), srv.url("/hop/9")},
                        Case{"/hop/3", srv.url("/hop/0"), ""}}) {
    auto r = net::httpGet(srv.url(c.path));
    ASSERT_TRUE(r) << c.path << ": " << r.error().message();
    EXPECT_EQ(r->finalUrl, c.finalUrl) << c.path;
    EXPECT_EQ(r->movedTo, c.movedTo) << c.path;
  }
}

// Headers set by the caller go with every hop; the reply's headers come
// back, also with an error status whose body is not read.
TEST_F(HttpTest, RequestAndReplyHeaders) {
  net::HttpOptions opts;
  opts.userAgent = "NodeBot/1.0 (+mailto:sysop@example.org)";
  // The second value holds raw UTF-8 bytes, checked to arrive unchanged.
  opts.headers = {"Accept: application/rss+xml, */*;q=0.8", "If-None-Match: W/\"a\xC3\xA9\""};
  // /to-feed redirects with 307 to /feed, so lastHeaders shows the caller's headers on the second
  // hop.
  auto r = net::httpGet(srv.url("/to-feed"), opts);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->body, "<rss/>");
  EXPECT_EQ(lastHeaders.find("User-Agent")->second, opts.userAgent);
  EXPECT_EQ(lastHeaders.find("Accept")->second, "application/rss+xml, */*;q=0.8");
  EXPECT_EQ(lastHeaders.find("If-None-Match")->second, "W/\"a\xC3\xA9\"");
  // Reply headers are looked up without regard to case.
  EXPECT_EQ(r->header("content-type"), "application/rss+xml");

  auto limited = net::httpGet(srv.url("/limited"));
  ASSERT_TRUE(limited) << limited.error().message();
  EXPECT_EQ(limited->status, 429);
  EXPECT_TRUE(limited->body.empty());
  EXPECT_EQ(limited->header("Retry-After"), "120");
  EXPECT_EQ(limited->header("ETAG"), "W/\"x y\"");
  // A header the reply lacks gives an empty string.
  EXPECT_EQ(limited->header("X-None"), "");
}

// Delta-seconds, with blanks trimmed, or any of the three date forms HTTP accepts, all resolved
// against now; a number too large is clamped to now + 2^30 seconds, while negatives, fractions,
// words and the empty value give nullopt.
TEST(RetryAfter, SecondsOrAnHttpDate) {
  const std::int64_t now = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT
  struct Case { const char* value; std::optional<std::int64_t> at; };
  for (const Case& c : {Case{"120", now + 120}, Case{" 0 ", now}, Case{"Tue, 14 Nov 2023 23:13:20 GMT", now + 3600},
                        Case{"Tuesday, 14-Nov-23 23:13:20 GMT", now + 3600},
                        Case{"Tue Nov 14 23:13:20 2023", now + 3600}, Case{"99999999999999999999", now + (1 << 30)},
                        Case{"-5", std::nullopt}, Case{"soon", std::nullopt}, Case{"", std::nullopt},
                        Case{"1.5", std::nullopt}})
    EXPECT_EQ(net::retryAfterTime(c.value, now), c.at) << c.value;
}

// The handler checks that gzip was offered; the client returns the decoded body.
TEST_F(HttpTest, DecodesGzip) {
  auto r = net::httpGet(srv.url("/gzip"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->body, std::string(5000, 'z') + "end");
}

// A refused connection, an unsupported scheme, an unparsable URL and a broken IPv6 literal all
// give a message that starts with the method and the quoted address.
TEST_F(HttpTest, TransportErrorsNameMethodAndAddress) {
  for (const std::string& url : {std::string("http://127.0.0.1:1/x"), std::string("ftp://127.0.0.1/x"),
                                std::string("not a url"), std::string("http://[::1/")}) {
    auto r = net::httpGet(url);
    ASSERT_FALSE(r) << url;
    EXPECT_TRUE(r.error().message().starts_with("Get \"" + url + "\": ")) << r.error().message();
  }
  auto p = net::httpPostForm("http://127.0.0.1:1/x", "a=b");
  ASSERT_FALSE(p);
  EXPECT_TRUE(p.error().message().starts_with("Post \"http://127.0.0.1:1/x\": "));
}

// /stall is silent for 3.5 seconds, past the 1-second limit; /slow sends a byte every 0.2 seconds,
// never silent for a second, so it completes.
TEST_F(HttpTest, AbortsATransferWithoutProgressButNotASlowOne) {
  net::HttpOptions opts;
  opts.noProgressSeconds = 1;
  auto stalled = net::httpGet(srv.url("/stall"), opts);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().message(),
            "Get \"" + srv.url("/stall") + "\": no data received for 1 seconds");

  auto slow = net::httpGet(srv.url("/slow"), opts);
  ASSERT_TRUE(slow) << slow.error().message();
  EXPECT_EQ(slow->body, std::string(15, 's'));
}

// With a 2-second window /trickle is never silent that long but averages under a byte a second, so
// the rate check, not the silence check, ends it.
TEST_F(HttpTest, AbortsATransferUnderOneBytePerSecond) {
  net::HttpOptions opts;
  opts.noProgressSeconds = 2;
  auto trickle = net::httpGet(srv.url("/trickle"), opts);
  ASSERT_FALSE(trickle);
  const std::string prefix = "Get \"" + srv.url("/trickle") + "\": transfer too slow: ";
  const std::string& msg = trickle.error().message();
  // The byte count in the message depends on timing, so only its start and end are compared.
  EXPECT_TRUE(msg.starts_with(prefix) && msg.ends_with(" bytes in 2 seconds, under 1 byte per second")) << msg;

  // 5 bytes a second is slow but moving: kept over a window of 2 seconds too.
  auto slow = net::httpGet(srv.url("/slow"), opts);
  ASSERT_TRUE(slow) << slow.error().message();
  EXPECT_EQ(slow->body, std::string(15, 's'));
}

// A body exactly at the limit passes and one byte over fails: /big has 10000 bytes, kept at 10000,
// refused at 9999; /endless is refused at 1 MiB, long before its own end at 256 MiB.
TEST_F(HttpTest, CapsTheDecodedBody) {
  struct Case {
    const char* path;
    std::int64_t limit;
    std::size_t size;  // of the body read; 0: refused
  } cases[] = {
      {"/big", 10000, 10000},
      {"/big", 9999, 0},
      {"/gzip", 5003, 5003},  // the limit counts decoded bytes, not the 40 or so sent
      {"/gzip", 5002, 0},
      {"/endless", 1 << 20, 0},
      {"/big", 0, 10000},  // 0: no limit
  };
  for (const Case& c : cases) {
    net::HttpOptions opts;
    opts.maxBodyBytes = c.limit;
    auto r = net::httpGet(srv.url(c.path), opts);
    if (c.size > 0) {
      ASSERT_TRUE(r) << c.path << " " << c.limit << ": " << r.error().message();
      EXPECT_EQ(r->body.size(), c.size) << c.path;
    } else {
      ASSERT_FALSE(r) << c.path << " " << c.limit;
      EXPECT_EQ(r.error().message(), "Get \"" + srv.url(c.path) + "\": body larger than max_feed_size (" +
                                         std::to_string(c.limit) + " bytes)");
    }
  }
  // The default limit is 64 MiB.
  EXPECT_EQ(net::HttpOptions{}.maxBodyBytes, 64 * 1024 * 1024);
}

TEST_F(HttpTest, PostsFormAndTurnsIntoGetOn303) {
  auto r = net::httpPostForm(srv.url("/form"), "a=1&b=x+y");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->body, "application/x-www-form-urlencoded|a=1&b=x+y");
  auto g = net::httpPostForm(srv.url("/form303"), "a=1");
  ASSERT_TRUE(g) << g.error().message();
  EXPECT_EQ(g->body, "GET");
}

// /hop/2 adds two redirects and /gzip a decoding; 8 threads × 10 requests must give 80 replies
// with status 200.
TEST_F(HttpTest, ConcurrentRequestsShareTheClient) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 10; ++j) {
        auto r = net::httpGet(srv.url(j % 2 ? "/gzip" : "/hop/2"));
        if (r && r->status == 200) ++good;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 80);
}

// Transfers on many threads at once never share a connection: libcurl's
// shared connection pool corrupts the heap when threads use it at the same
// time. Every request arrives on a connection of its own (the server keeps
// connections open, so a shared pool would reuse them).
TEST_F(HttpTest, ConcurrentFetchesKeepTheirOwnConnections) {
  constexpr int kThreads = 16, kEach = 12;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < kEach; ++j) {
        auto r = net::httpGet(srv.url("/own"));
        if (r && r->body.size() == 20000) ++good;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), kThreads * kEach);
  EXPECT_EQ(ownRequests.load(), kThreads * kEach);
  // 16 × 12 = 192 requests and as many connections: no connection served two requests.
  EXPECT_EQ(srv.connections(), kThreads * kEach);
}

// Letters, digits and -_.~ stay; blank becomes +; every other byte becomes %XX in capitals.
TEST(FormEncode, KeepsUnreservedEncodesTheRest) {
  EXPECT_EQ(net::formEncode("aZ09-_.~"), "aZ09-_.~");
  EXPECT_EQ(net::formEncode("a b&c=d/é"), "a+b%26c%3Dd%2F%C3%A9");
  // Built with an explicit length of 2 so the NUL byte is part of the input.
  EXPECT_EQ(net::formEncode(std::string("\0\xff", 2)), "%00%FF");
  EXPECT_EQ(net::formEncode(""), "");
}

// Sets a variable, or with nullptr removes it, for one scope, and on destruction puts back the
// earlier value or its absence. name_ keeps the pointer it is given, so the name must outlive the
// object, as string literals do.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1); else unsetenv(name_);
  }
 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(Proxy, ChosenFromEnvironment) {
  ScopedEnv a("HTTP_PROXY", "proxy.example:3128"), b("http_proxy", nullptr),
      c("HTTPS_PROXY", nullptr), d("https_proxy", "https://sproxy.example:8443"),
      e("NO_PROXY", "internal.example, .corp.example,10.0.0.0/8,192.0.2.7,*.wild.example,port.example:8080"),
      f("no_proxy", nullptr), g("REQUEST_METHOD", nullptr);
  struct Case { const char* url; const char* proxy; };
  for (const Case& t : {
           Case{"http://feeds.example/rss", "http://proxy.example:3128"},
           Case{"https://feeds.example/rss", "https://sproxy.example:8443"},
           Case{"http://internal.example/x", ""},
           Case{"http://a.internal.example/x", ""},
           Case{"http://corp.example/x", "http://proxy.example:3128"},
           Case{"http://a.corp.example/x", ""},
           Case{"http://10.1.2.3/x", ""},
           Case{"http://11.1.2.3/x", "http://proxy.example:3128"},
           Case{"http://192.0.2.7/x", ""},
           Case{"http://a.wild.example/x", ""},
           Case{"http://wild.example/x", "http://proxy.example:3128"},
           Case{"http://port.example:8080/x", ""},
           Case{"http://port.example/x", "http://proxy.example:3128"},
           Case{"http://127.0.0.1:8080/x", ""},
           Case{"http://localhost/x", ""},
           Case{"http://[::1]:80/x", ""},
       })
    EXPECT_EQ(net::proxyForUrl(t.url), t.proxy) << t.url;
}

// A malformed CIDR entry covers nothing: a prefix length read as 0 would
// take every IPv4 address off the proxy.
TEST(Proxy, MalformedCidrEntriesMatchNothing) {
  ScopedEnv a("HTTP_PROXY", "proxy.example:3128"), b("http_proxy", nullptr), c("no_proxy", nullptr),
      d("REQUEST_METHOD", nullptr);
  struct Case { const char* noProxy; const char* url; const char* proxy; };
  for (const Case& t : {
           // A length with trailing characters, a sign, a value above 32, no digits or three
           // digits voids the entry; /08 is still read as 8.
           Case{"10.0.0.0/abc", "http://11.1.2.3/x", "http://proxy.example:3128"},
           Case{"10.0.0.0/abc", "http://10.1.2.3/x", "http://proxy.example:3128"},
           Case{"10.0.0.0/", "http://11.1.2.3/x", "http://proxy.example:3128"},
           Case{"10.0.0.0/8x", "http://10.1.2.3/x", "http://proxy.example:3128"},
           Case{"10.0.0.0/-8", "http://10.1.2.3/x", "http://proxy.example:3128"},
           Case{"10.0.0.0/33", "http://10.1.2.3/x", "http://proxy.example:3128"},
           Case{"10.0.0.0/008", "http://10.1.2.3/x", "http://proxy.example:3128"},
           Case{"10.0.0.0/abc, 11.0.0.0/8", "http://11.1.2.3/x", ""},  // the next entry still counts
           Case{"10.0.0.0/8", "http://10.1.2.3/x", ""},
           Case{"10.0.0.0/08", "http://10.1.2.3/x", ""},
           Case{"0.0.0.0/0", "http://11.1.2.3/x", ""},  // a /0 written as such covers every address
       }) {
    // NO_PROXY is set for one case and restored at the end of each iteration.
    ScopedEnv e("NO_PROXY", t.noProxy);
    EXPECT_EQ(net::proxyForUrl(t.url), t.proxy) << t.noProxy << " " << t.url;
  }
}

// A lone * turns the proxy off for every host; while REQUEST_METHOD is set, as under CGI,
// HTTP_PROXY is not used at all.
TEST(Proxy, StarDisablesAndCgiIgnoresHttpProxy) {
  ScopedEnv a("HTTP_PROXY", "proxy.example:3128"), b("NO_PROXY", "*"), c("no_proxy", nullptr);
  EXPECT_EQ(net::proxyForUrl("http://feeds.example/"), "");
  // d clears NO_PROXY, so only the CGI rule can explain the empty result.
  ScopedEnv d("NO_PROXY", nullptr), e("REQUEST_METHOD", "GET");
  EXPECT_EQ(net::proxyForUrl("http://feeds.example/"), "");
}

TEST_F(HttpTest, UsesTheProxyFromTheEnvironment) {
  // The loopback server doubles as a proxy: a proxied request carries the
  // absolute URL in its request line; httplib routes it by path.
  ScopedEnv a("HTTP_PROXY", srv.url("").c_str()), b("NO_PROXY", nullptr), c("no_proxy", nullptr);
  // A .invalid name never resolves, so the body can only have come through the proxy.
  auto r = net::httpGet("http://feeds.invalid/feed");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->body, "proxied");
}

}  // namespace
