/*
 * Tests the reading of the shortening service's JSON reply and the UrlShortener client that posts
 * to it. readShortenReply turns a reply body into the short link or an error; the client test runs
 * a local httplib server on a free loopback port in its own thread, shortens one address, stops
 * the server, and only then checks what was received.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "app/item/shorten.h"

namespace {

// Keys match without regard to case and unknown keys are ignored; a reply without a link, or JSON
// null, gives an empty link; a non-empty error field wins over a link; anything that is not one
// JSON value of the right types fails with a message that starts with "json: ".
TEST(ShortenReply, Cases) {
  struct Case {
    std::string body;
    bool ok;
    std::string want;  // the short link, or the start of the error
  } cases[] = {
      {R"({"result_url":"https://s/1"})", true, "https://s/1"},
      {R"({"result_url":"https://s/1","error":""})", true, "https://s/1"},
      {R"({"RESULT_URL":"https://s/2","Extra":[1,2]})", true, "https://s/2"},
      {"{}", true, ""},
      {"null", true, ""},
      {R"({"result_url":"https://s/1","error":"too long"})", false, "cleanuri.com returned error too long"},
      {R"({"error":"API limit"})", false, "cleanuri.com returned error API limit"},
      {"<html>404</html>", false, "json: "},
      {"", false, "json: "},
      {R"({"result_url":"x"} trailing)", false, "json: "},
      {"[1]", false, "json: cannot unmarshal"},
      {R"({"result_url":5})", false, "json: cannot unmarshal"},
  };
  for (const auto& c : cases) {
    auto r = app::readShortenReply(c.body);
    ASSERT_EQ(r.has_value(), c.ok) << c.body;
    // Errors are compared by prefix only: rfind at position 0 checks that the message starts with
    // want.
    if (c.ok) EXPECT_EQ(*r, c.want) << c.body;
    else EXPECT_EQ(r.error().message().rfind(c.want, 0), 0u) << c.body << " -> " << r.error().message();
  }
}

TEST(Shorten, PostsTheFormToTheService) {
  httplib::Server svr;
  std::string gotBody, gotType;
  svr.Post("/api/v1/shorten", [&](const httplib::Request& req, httplib::Response& res) {
    gotBody = req.body;
    gotType = req.get_header_value("Content-Type");
    res.status = 500;  // the status is not looked at
    res.set_content(R"({"result_url":"https://short/x"})", "application/json");
  });
  // bind_to_any_port takes a free port, and listen_after_bind runs on its own thread because it
  // blocks until stop.
  int port = svr.bind_to_any_port("127.0.0.1");
  std::thread t([&] { svr.listen_after_bind(); });
  app::UrlShortener s("http://127.0.0.1:" + std::to_string(port) + "/api/v1/shorten");
  auto r = s.shortenUrl("http://ex.org/a b&c=d/Ж~_.-");
  svr.stop();
  t.join();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, "https://short/x");
  EXPECT_EQ(gotType, "application/x-www-form-urlencoded");
  // Blank becomes +, reserved and non-ASCII bytes become %XX, and -, _, . and ~ stay as they are.
  EXPECT_EQ(gotBody, "url=http%3A%2F%2Fex.org%2Fa+b%26c%3Dd%2F%D0%96~_.-");

  // Port 1 is expected to refuse the connection, so shortenUrl returns an error.
  app::UrlShortener dead("http://127.0.0.1:1/api/v1/shorten");
  auto e = dead.shortenUrl("http://x");
  ASSERT_FALSE(e);
}

}  // namespace
