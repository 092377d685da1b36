#include <gtest/gtest.h>

#include "app/feed/readers_internal.h"
#include "base/time.h"

namespace {

TEST(ReadJsonFeed, ItemFieldsCaseInsensitive) {
  auto r = feeds::readJsonFeed(R"(  {"version":"https://jsonfeed.org/version/1.1","Title":"F",
    "expired": false, "unknown": {"deep": [1, {"x": null}]},
    "items":[
      {"ID":"1","Title":"One","summary":"<p>S</p>","content_html":"<p>C</p>","URL":"http://x/1",
       "date_published":"2023-03-07T14:05:09+03:00","tags":["a","b"],"attachments":[{"url":"u","size_in_bytes":5}]},
      {"id":"2","content_html":"<p>only content</p>","date_modified":"2023-03-07T14:05:09Z"},
      {"id":"3","date_published":" 2023-03-07T14:05:09+03:00","title":null},
      null
    ]})");
  ASSERT_TRUE(r) << r.error().message();
  auto& items = *r;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].guid, "1");
  EXPECT_EQ(items[0].title, "One");
  EXPECT_EQ(items[0].description, "<p>S</p>");
  EXPECT_EQ(items[0].link, "http://x/1");
  ASSERT_TRUE(items[0].publishedTime);
  EXPECT_EQ(base::formatFull(*items[0].publishedTime).substr(0, 25), "2023-03-07 14:05:09 +0300");
  EXPECT_EQ(items[1].description, "");
  EXPECT_FALSE(items[1].publishedTime);  // date_modified is never used
  ASSERT_TRUE(items[2].publishedTime);   // the date reader trims
  EXPECT_EQ(items[2].published, " 2023-03-07T14:05:09+03:00");
  EXPECT_EQ(items[3].guid, "");
}

// A podcast's attachments (with a url; type and size when given) and the
// language of the item, else of the feed; read at once and deferred alike.
TEST(ReadJsonFeed, AttachmentsAndLanguage) {
  const std::string longNotes(5000, 'n');
  const std::string body = R"({"version":"https://jsonfeed.org/version/1.1","language":"de",
    "items":[
      {"id":"1","content_text":")" + longNotes + R"(","date_published":"2026-01-05T00:00:00Z",
       "attachments":[{"url":"https://cdn.example/f1.mp3","mime_type":"audio/mpeg","size_in_bytes":24312001,
                       "duration_in_seconds":1800},
                      null, {"title":"no url"}, {"URL":"https://cdn.example/f1.ogg","size_in_bytes":-1}]},
      {"id":"2","language":"en-US","attachments":[]}
    ],"LANGUAGE":"de-AT"})";
  for (bool defer : {false, true}) {
    auto r = feeds::readJsonFeed(body, {.body = feeds::BodySource::kContent, .deferBodies = defer});
    ASSERT_TRUE(r) << r.error().message();
    auto& items = *r;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].language, "de-AT") << defer;  // the last duplicate wins
    ASSERT_EQ(items[0].enclosures.size(), 2u) << defer;
    EXPECT_EQ(items[0].enclosures[0].url, "https://cdn.example/f1.mp3");
    EXPECT_EQ(items[0].enclosures[0].type, "audio/mpeg");
    EXPECT_EQ(items[0].enclosures[0].length, 24312001);
    EXPECT_EQ(items[0].enclosures[1].url, "https://cdn.example/f1.ogg");
    EXPECT_EQ(items[0].enclosures[1].length, 0);
    EXPECT_EQ(items[1].language, "en-US");
    EXPECT_TRUE(items[1].enclosures.empty());
  }
}

TEST(ReadJsonFeed, LastDuplicateWins) {
  auto r = feeds::readJsonFeed(R"({"items":[{"title":"a"}],"ITEMS":[{"title":"b","TITLE":"c"}]})");
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].title, "c");
}

TEST(ReadJsonFeed, ReadingErrors) {
  struct Case { std::string body; std::string error; };
  const Case cases[] = {
      {R"({"items":[{"id":5}]})", "json: cannot unmarshal number into field items.id of type string"},
      {R"({"items":{"id":"x"}})", "json: cannot unmarshal object into field items of type array"},
      {R"({"items":["x"]})", "json: cannot unmarshal string into field items of type object"},
      {R"({"expired":"yes"})", "json: cannot unmarshal string into field expired of type bool"},
      {R"({"items":[{"attachments":[{"size_in_bytes":1.5}]}]})",
       "json: cannot unmarshal number 1.5 into field items.attachments.size_in_bytes of type int64"},
      {R"({"items":[]} x)", "json: parse error"},
      {"\xEF\xBB\xBF{\"items\":[]}", "json: invalid character 0xef looking for beginning of value"},
      {"\f{}", "json: parse error"},
  };
  for (const Case& c : cases) {
    auto r = feeds::readJsonFeed(c.body);
    ASSERT_FALSE(r) << c.body;
    EXPECT_TRUE(r.error().message().starts_with(c.error)) << c.body << " -> " << r.error().message();
  }
}

// A JSON string may hold any control character; the link must stay one
// line of the message (and not ring, erase or rewrite the reader's screen).
TEST(ReadJsonFeed, ControlCharactersNeverReachTheLink) {
  struct Case { std::string json; std::string link; };
  const Case cases[] = {
      {R"(http://x/a\u001b[2Jb)", "http://x/a%1B[2Jb"},
      {R"(http://x/\u0007bell\u0008\u007f)", "http://x/%07bell%08%7F"},
      {R"(http://x/a\r\nSEEN-BY: 1/1)", "http://x/aSEEN-BY: 1/1"},
      {R"( \t\u0001http://x/t\n )", "http://x/t"},
      {R"(http://x/c1\u0085\u009bz)", "http://x/c1%C2%85%C2%9Bz"},
      {R"(http://x/ünï code?q=1#f)", "http://x/ünï code?q=1#f"},
  };
  for (const Case& c : cases) {
    auto r = feeds::readJsonFeed(R"({"items":[{"id":"1","url":")" + c.json + R"("}]})");
    ASSERT_TRUE(r) << c.json << ": " << r.error().message();
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].link, c.link) << c.json;
  }
}

TEST(ReadJsonFeed, InvalidUtf8IsReplaced) {
  auto r = feeds::readJsonFeed("{\"items\":[{\"title\":\"a\xFFz\"}]}");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ((*r)[0].title, "a\uFFFDz");
}

TEST(DetectFeedType, FromTheFirstBytes) {
  struct Case { std::string body; feeds::FeedType type; };
  using T = feeds::FeedType;
  const Case cases[] = {
      {"\xEF\xBB\xBF\n\n<?xml version=\"1.0\"?><rss/>", T::kRss},
      {std::string("\0\t\r\n <RDF:rdf/>", 16), T::kRss},
      {"<!-- c --><feed/>", T::kAtom},
      {"<html><body>page</body></html>", T::kNone},
      {"<?xml version=\"1.0\" encoding=\"bogus\"?><rss/>", T::kNone},
      {"<not closed", T::kNone},
      {" {\"items\":[]}", T::kJson},
      {"{\"items\":[]} trailing", T::kNone},
      {"[1]", T::kNone},
      {"", T::kNone},
      {"plain", T::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(feeds::detectFeedType(c.body), c.type) << c.body;
}

}  // namespace
