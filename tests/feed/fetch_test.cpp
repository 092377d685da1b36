#include "app/feed/fetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/xml/encoding.h"
#include "app/feed/readers.h"
#include "base/time.h"
#include "tests/net/loopback_server.h"

namespace {

std::string rssItem(const std::string& title, const std::string& date) {
  return "<item><title>" + title + "</title>" + (date.empty() ? "" : "<pubDate>" + date + "</pubDate>") +
         "</item>";
}

class FetchFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string ten;
    for (int i = 1; i <= 10; ++i)
      ten += rssItem(i == 4 ? "Fourth &amp;amp; last" : "Item " + std::to_string(i),
                     i == 4 ? "" : "Tue, 07 Mar 2023 14:0" + std::to_string(i % 10) + ":00 +0000");
    pages["/ten.xml"] = {"<rss><channel>" + ten + "</channel></rss>", "application/rss+xml"};
    pages["/sorted.xml"] = {
        "\xEF\xBB\xBF\n\n<?xml version=\"1.0\"?><rss><channel>" +
            rssItem("late", "Tue, 07 Mar 2023 14:05:09 +0300") +       // re-read: keeps +0300
            rssItem("early", "Tue, 7 Mar 2023 10:05:09 +0300") +        // reader's time, in UTC
            rssItem("same instant", "Tue, 07 Mar 2023 11:05:09 GMT") + "</channel></rss>",
        "text/xml"};
    pages["/cp1251.xml"] = {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><rss><channel>" +
                                rssItem("\xCF\xF0\xE8\xE2\xE5\xF2", "Tue, 07 Mar 2023 14:05:09 +0000") +
                                "</channel></rss>",
                            "text/xml"};
    pages["/koi8.xml"] = {"<?xml version=\"1.0\" encoding=\"koi8-r\"?><rss><channel>" +
                              rssItem("\xF0\xD2\xC9\xD7\xC5\xD4", "Tue, 07 Mar 2023 14:05:09 +0000") +
                              "</channel></rss>",
                          "text/xml"};
    pages["/page.html"] = {"<!DOCTYPE html><html><head><title>x</title></head><body>hi</body></html>",
                           "text/html"};
    pages["/empty"] = {"", "text/plain"};
    pages["/modified.json"] = {
        R"({"version":"https://jsonfeed.org/version/1.1","items":[{"id":"1","title":"J","date_modified":"2023-03-07T14:05:09Z"}]})",
        "application/feed+json"};
    pages["/atom.xml"] = {R"(<feed xmlns="http://www.w3.org/2005/Atom"><entry><title>A</title>
        <published>2023-03-07T14:05:09.5+03:00</published></entry></feed>)",
                          "application/atom+xml"};
    pages["/bad.xml"] = {"<rss><channel><item><title>cut", "text/xml"};
    pages["/klingon.xml"] = {"<?xml version=\"1.0\" encoding=\"klingon\"?><rss/>", "text/xml"};
    for (auto& [path, page] : pages) {
      auto body = page;
      srv.http.Get(path, [body](const httplib::Request&, httplib::Response& res) {
        res.set_content(body.first, body.second.c_str());
      });
    }
    srv.http.Get("/gz.xml", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(qvtest::gzip(pages["/sorted.xml"].first), "text/xml");
    });
    srv.http.Get("/error500", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("no", "text/plain");
    });
    srv.http.Get(R"(/r/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      int n = std::stoi(req.matches[1]);
      res.status = 302;
      res.set_header("Location", n == 0 ? srv.url("/atom.xml") : "/r/" + std::to_string(n - 1));
    });
    srv.start();
  }

  base::Result<feeds::FetchedFeed> fetch(const std::string& path) { return feeds::fetchFeed(srv.url(path)); }

  std::map<std::string, std::pair<std::string, std::string>> pages;
  qvtest::LoopbackServer srv;
};

TEST_F(FetchFeedTest, SortsByInstantAndReReadsWithTheSixForms) {
  for (const char* path : {"/sorted.xml", "/gz.xml"}) {
    auto r = fetch(path);
    ASSERT_TRUE(r) << path << ": " << r.error().message();
    ASSERT_EQ(r->items.size(), 3u);
    EXPECT_EQ(r->items[0].title, "early");
    EXPECT_EQ(base::formatFull(*r->items[0].publishedTime), "2023-03-07 07:05:09 +0000 UTC");
    // "late" and "same instant" are the same instant, in either order.
    for (int i : {1, 2}) {
      const auto& it = r->items[i];
      if (it.title == "late") EXPECT_EQ(base::formatFull(*it.publishedTime).substr(0, 25), "2023-03-07 14:05:09 +0300");
      else EXPECT_EQ(it.title, "same instant");
    }
    EXPECT_TRUE(r->items[1].publishedTime->sameInstant(*r->items[2].publishedTime));
  }
}

// The items come out sorted by instant, each item once; items of one
// instant in reverse document order, since feeds list their newest first
// (a day's posts of a feed dated by day, a feed dated at the request).
TEST(ParseFeed, ItemsOfOneInstantInReverseDocumentOrder) {
  const char* dates[] = {"Tue, 07 Mar 2023 14:05:09 +0300", "Tue, 07 Mar 2023 11:05:09 GMT",
                         "Tue, 07 Mar 2023 10:05:09 +0000", "Wed, 08 Mar 2023 10:05:09 +0000",
                         "Mon, 06 Mar 2023 23:59:59 -0100"};
  std::mt19937 rng(7);
  for (int size : {2, 17, 40, 600}) {
    std::string doc = "<rss><channel>";
    for (int i = 0; i < size; ++i) doc += rssItem(std::to_string(i), dates[rng() % std::size(dates)]);
    doc += "</channel></rss>";
    auto parsed = feeds::parseFeed("http://127.0.0.1/feed", doc);
    ASSERT_TRUE(parsed) << parsed.error().message();
    ASSERT_EQ(parsed->items.size(), static_cast<std::size_t>(size));
    std::vector<bool> seen(size, false);
    for (std::size_t i = 0; i < parsed->items.size(); ++i) {
      const int pos = std::stoi(parsed->items[i].title);  // the place in the document
      EXPECT_FALSE(seen[pos]) << pos;
      seen[pos] = true;
      if (i == 0) continue;
      const auto& prev = parsed->items[i - 1];
      const auto& cur = parsed->items[i];
      ASSERT_FALSE(*cur.publishedTime < *prev.publishedTime) << size << " at " << i;
      if (cur.publishedTime->sameInstant(*prev.publishedTime))
        EXPECT_LT(pos, std::stoi(prev.title)) << size << " at " << i;
    }
  }
  // A feed dated by day: three posts of one day, newest first in the document.
  auto day = feeds::parseFeed("http://127.0.0.1/feed", "<rss><channel>" + rssItem("third", "2026-12-17") +
                                                            rssItem("second", "2026-12-17") +
                                                            rssItem("first", "2026-12-17") + "</channel></rss>");
  ASSERT_TRUE(day) << day.error().message();
  ASSERT_EQ(day->items.size(), 3u);
  EXPECT_EQ(day->items[0].title, "first");
  EXPECT_EQ(day->items[1].title, "second");
  EXPECT_EQ(day->items[2].title, "third");
}

TEST_F(FetchFeedTest, LegacyEncodings) {
  for (const char* path : {"/cp1251.xml", "/koi8.xml"}) {
    auto r = fetch(path);
    ASSERT_TRUE(r) << path << ": " << r.error().message();
    ASSERT_EQ(r->items.size(), 1u);
    EXPECT_EQ(r->items[0].title, "\u041F\u0440\u0438\u0432\u0435\u0442") << path;
  }
}

// A document without a byte-order mark or an encoding declaration is read
// in the charset of the reply's Content-Type; what is not valid in the
// encoding it is read in is counted.
TEST(FetchCharset, TheReplyCharsetServesADocumentWithoutItsOwn) {
  const std::string privet = "\u041F\u0440\u0438\u0432\u0435\u0442";
  const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2", koi8 = "\xF0\xD2\xC9\xD7\xC5\xD4";
  auto doc = [](const std::string& prolog, const std::string& title) {
    return prolog + "<rss><channel>" + rssItem(title, "Tue, 07 Mar 2023 14:05:09 +0000") + "</channel></rss>";
  };
  struct Case {
    std::string name, body, contentType, title, encoding;
    std::size_t replaced;
  };
  const Case cases[] = {
      {"windows-1251 in the header only", doc("", cp1251), "application/rss+xml; charset=windows-1251", privet,
       "windows-1251", 0},
      {"KOI8-R quoted, declaration without encoding", doc("<?xml version=\"1.0\"?>", koi8),
       "text/xml;charset=\"KOI8-R\"", privet, "koi8-r", 0},
      {"the declaration comes first", doc("<?xml version=\"1.0\" encoding=\"koi8-r\"?>", koi8),
       "text/xml; charset=windows-1251", privet, "koi8-r", 0},
      {"the byte-order mark comes first", "\xEF\xBB\xBF" + doc("", privet), "text/xml; charset=windows-1251",
       privet, "utf-8", 0},
      {"valid UTF-8 under a server's default charset", doc("", privet), "text/xml; charset=ISO-8859-1", privet,
       "utf-8", 0},
      {"Latin-1 named in the header", doc("", "Caf\xE9"), "text/xml; charset=iso-8859-1", "Caf\u00E9",
       "windows-1252", 0},
      {"undeclared Latin-1 read as windows-1252", doc("", "Caf\xE9 \xE0 la"), "text/xml", "Caf\u00E9 \u00E0 la",
       "windows-1252", 0},
      {"an unknown charset is passed over", doc("", privet), "text/xml; charset=klingon", privet, "utf-8", 0},
      {"a byte windows-1253 does not map", doc("", "\xCA\xE1\xEB\xE7\xFF"), "text/xml; charset=cp1253",
       "\u039A\u03B1\u03BB\u03B7\uFFFD", "windows-1253", 1},
  };
  qvtest::LoopbackServer srv;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case c = cases[i];
    srv.http.Get("/" + std::to_string(i), [c](const httplib::Request&, httplib::Response& res) {
      res.set_content(c.body, c.contentType.c_str());
    });
  }
  srv.http.Get("/json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"items\":[{\"id\":\"1\",\"title\":\"a\\u00e9\xE9\xFF\",\"date_published\":\"2023-03-07T14:05:09Z\"}]}",
                    "application/feed+json; charset=windows-1251");
  });
  srv.start();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    feeds::FetchReport report;
    auto r = feeds::fetchFeed(srv.url("/" + std::to_string(i)), {}, {}, &report);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    ASSERT_EQ(r->items.size(), 1u) << c.name;
    EXPECT_EQ(r->items[0].title, c.title) << c.name;
    EXPECT_EQ(report.encoding, c.encoding) << c.name;
    EXPECT_EQ(report.replaced, c.replaced) << c.name;
    EXPECT_EQ(report.contentType, c.contentType) << c.name;
  }
  // JSON is UTF-8 whatever the reply says; its invalid bytes are counted too.
  feeds::FetchReport report;
  auto j = feeds::fetchFeed(srv.url("/json"), {}, {}, &report);
  ASSERT_TRUE(j) << j.error().message();
  EXPECT_EQ(j->items.at(0).title, "a\u00e9\uFFFD\uFFFD");
  EXPECT_EQ(report.encoding, "utf-8");
  EXPECT_EQ(report.replaced, 2u);
}

// A JSON Feed written by hand in Latin-1 is read as windows-1252 too, its
// bodies (left in the document until used) included; UTF-8 is untouched.
TEST(ParseFeed, UndeclaredLatin1JsonFeed) {
  const std::string latin1 = std::string("{\"items\":[{\"id\":\"1\",\"title\":\"Cora\xE7\xE3o\",") +
                             "\"date_published\":\"2026-01-05T00:00:00Z\",\"content_html\":\"<p>" +
                             std::string(3000, 'x') + " \xE0 vista</p>\"}]}";
  feeds::FetchReport report;
  auto parsed = feeds::parseFeed("http://x/", latin1, {.body = feeds::BodySource::kContent}, {}, &report);
  ASSERT_TRUE(parsed) << parsed.error().message();
  ASSERT_EQ(parsed->items.size(), 1u);
  EXPECT_EQ(parsed->items[0].title, "Cora\u00E7\u00E3o");
  std::string scratch;
  EXPECT_TRUE(feeds::describe(parsed->items[0], scratch).ends_with(" \u00E0 vista</p>"));
  EXPECT_TRUE(report.encodingGuessed);
  EXPECT_EQ(report.encoding, "windows-1252");
  EXPECT_EQ(report.replaced, 0u);

  feeds::FetchReport utf8;
  ASSERT_TRUE(feeds::parseFeed("http://x/", "{\"items\":[{\"title\":\"Cora\u00E7\u00E3o\","
                                            "\"date_published\":\"2026-01-05T00:00:00Z\"}]}",
                               {}, {}, &utf8));
  EXPECT_FALSE(utf8.encodingGuessed);
  EXPECT_EQ(utf8.encoding, "utf-8");
}

TEST(ContentTypeCharset, Parameters) {
  struct Case { const char* value; const char* charset; };
  for (const Case& c : {Case{"text/xml; charset=utf-8", "utf-8"}, Case{"text/xml;CHARSET=KOI8-R ", "KOI8-R"},
                        Case{"text/xml; q=\"a;b\"; charset=\"win\\dows-1251\"", "windows-1251"},
                        Case{"text/xml", ""}, Case{"text/xml; charset", ""}, Case{"", ""},
                        Case{"text/xml; xcharset=a; charset=b", "b"}})
    EXPECT_EQ(xml::contentTypeCharset(c.value), c.charset) << c.value;
}

TEST_F(FetchFeedTest, AnItemWithoutDateFailsTheWholeFeed) {
  auto r = fetch("/ten.xml");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "unknown publish datetime for " + srv.url("/ten.xml") + " feed, item Fourth & last");
  auto j = fetch("/modified.json");
  ASSERT_FALSE(j);
  EXPECT_EQ(j.error().message(), "unknown publish datetime for " + srv.url("/modified.json") + " feed, item J");
}

TEST_F(FetchFeedTest, Errors) {
  struct Case { const char* path; std::string error; };
  const Case cases[] = {
      {"/nothing-here", "http error: 404 Not Found"},
      {"/error500", "http error: 500 Internal Server Error"},
      {"/page.html", "Failed to detect feed type"},
      {"/empty", "Failed to detect feed type"},
      {"/bad.xml", "XML syntax error on line 1: unexpected EOF"},
      {"/klingon.xml", "Failed to detect feed type"},
      {"/r/10", "Get \"" + srv.url("/r/10") + "\": stopped after 10 redirects"},
  };
  for (const Case& c : cases) {
    auto r = fetch(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().message(), c.error) << c.path;
  }
  auto refused = feeds::fetchFeed("http://127.0.0.1:1/feed");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("Get \"http://127.0.0.1:1/feed\": "));
}

TEST_F(FetchFeedTest, FollowsRedirectsToAnAtomFeed) {
  auto r = fetch("/r/9");  // ten redirects in all
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->items.size(), 1u);
  EXPECT_EQ(base::formatFull(*r->items[0].publishedTime).substr(0, 27), "2023-03-07 14:05:09.5 +0300");
}

}  // namespace
