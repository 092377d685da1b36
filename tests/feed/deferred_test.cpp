// Deferred descriptions: parseFeed gives the items the readers give when they
// read every body at once, with describe() giving each description.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/feed/fetch.h"
#include "tests/feed/read_at_once.h"

namespace {

std::string rss(const std::string& items, const std::string& declaration = "") {
  return declaration + "<rss xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel>" + items + "</channel></rss>";
}

std::string item(const std::string& inner, int minute) {
  return "<item><title>t" + std::to_string(minute) + "</title><pubDate>Tue, 07 Mar 2023 14:" +
         (minute < 10 ? "0" : "") + std::to_string(minute) + ":00 +0000</pubDate>" + inner + "</item>";
}

TEST(DeferredDescriptions, SameItemsAsReadingAtOnce) {
  struct Case {
    const char* name;
    std::string body;
    std::size_t deferred;  // items whose description is left for later
  } cases[] = {
      {"escaped markup and plain text",
       rss(item("<description>&lt;p&gt;A &amp;amp; B&lt;/p&gt;</description>", 1) +
           item("<description>  plain &#233;t&eacute;  </description>", 2) +
           item("<description>x &amp; y; z &amp</description>", 3)),
       3},
      {"CDATA opening the text is deferred, else read at once",
       rss(item("<description><![CDATA[<p>a]]> and &amp; <![CDATA[b</p>]]></description>", 1) +
           item("<description> <![CDATA[]]> x &amp; <![CDATA[y]]></description>", 2) +
           item("<description>x <![CDATA[y]]></description>", 3) +
           item("<description><![CDATA[unterminated &amp;</description>", 4) +
           item("<description><![CDATA[]]></description><dc:description>dc</dc:description>", 5)),
       2},
      {"blank description falls back to dc:description",
       rss(item("<description>  \n </description><dc:description>from dc &amp;</dc:description>", 1) +
           item("<dc:description>only dc</dc:description>", 2)),
       0},
      {"the last description element counts",
       rss(item("<description>first</description><description>second &amp;amp;</description>", 1) +
           item("<description>first</description><description><![CDATA[cdata]]></description>", 2) +
           item("<description><![CDATA[cdata]]></description><description>plain</description>", 3) +
           item("<description>first</description><description> </description>"
                "<dc:description>dc</dc:description>",
                4)),
       3},
      {"converted document",
       rss(item("<description>\xCF\xF0\xE8\xE2\xE5\xF2 &amp;lt;b&amp;gt;</description>", 1),
           "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"),
       1},
      {"invalid UTF-8 is replaced", rss(item("<description>bad \xFF byte &amp;amp;</description>", 1)), 1},
      {"out of order", rss(item("<description>later</description>", 9) + item("<description>sooner</description>", 2)),
       2},
      {"Atom is read at once",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>a</title><updated>2023-03-07T14:05:09Z</updated>"
       "<summary type=\"html\">&lt;b&gt;x&lt;/b&gt;</summary></entry></feed>",
       0},
      {"JSON Feed is read at once",
       R"({"version":"https://jsonfeed.org/version/1.1","items":[{"id":"1","content_html":"<b>x</b>",)"
       R"("date_published":"2023-03-07T14:05:09Z"}]})",
       0},
  };
  for (const auto& c : cases) {
    auto eager = qvtest::readAtOnce(c.body);
    auto deferred = feeds::parseFeed("http://x/", c.body);
    ASSERT_TRUE(eager) << c.name << ": " << eager.error().message();
    ASSERT_TRUE(deferred) << c.name << ": " << deferred.error().message();
    // The document may move along with the feed: the items stay valid.
    feeds::FetchedFeed moved = std::move(*deferred);
    // The fetched items are sorted; each title appears once in a case.
    auto titles = [](const std::vector<feeds::Item>& items) {
      std::vector<std::string> t;
      for (const auto& it : items) t.push_back(it.title);
      std::sort(t.begin(), t.end());
      return t;
    };
    ASSERT_EQ(titles(moved.items), titles(*eager)) << c.name;
    std::size_t nDeferred = 0;
    for (const feeds::Item& d : moved.items) {
      auto found = std::find_if(eager->begin(), eager->end(), [&](const feeds::Item& e) { return e.title == d.title; });
      const feeds::Item& e = *found;
      EXPECT_TRUE(e.descriptionMarkup.empty());
      nDeferred += !d.descriptionMarkup.empty();
      std::string scratch;
      EXPECT_EQ(feeds::describe(d, scratch), e.description) << c.name << " item " << d.title;
      EXPECT_EQ(d.link, e.link) << c.name;
      EXPECT_EQ(d.guid, e.guid) << c.name;
      EXPECT_EQ(d.published, e.published) << c.name;
      EXPECT_EQ(d.publishedTime->sec, e.publishedTime->sec) << c.name;
    }
    EXPECT_EQ(nDeferred, c.deferred) << c.name;
  }
}

}  // namespace
