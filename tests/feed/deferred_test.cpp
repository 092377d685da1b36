// Deferred descriptions: parseFeed gives the items the readers give when they
// read every body at once, with describe() giving each description.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/feed/fetch.h"
#include "tests/feed/read_at_once.h"

namespace {

// declaration is placed before the root element; the converted document case uses it for an XML
// declaration naming a non-UTF-8 encoding, which both readers must convert the same way.
std::string rss(const std::string& items, const std::string& declaration = "") {
  return declaration + "<rss xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel>" + items + "</channel></rss>";
}

// Zero-pads to two digits for the minute in timestamps, e.g. 5 gives "05" and 12 gives "12";
// negative values and values over 99 are not handled.
std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// An Atom entry with the given elements (and a title and a time).
std::string atomEntry(const std::string& inner, int minute, const std::string& attributes = "") {
  return "<entry" + attributes + "><title>t" + std::to_string(minute) + "</title><updated>2023-03-07T14:" +
         twoDigits(minute) + ":00Z</updated>" + inner + "</entry>";
}

// attributes is appended right after the namespace declaration, so it too must begin with a space.
std::string atomFeed(const std::string& entries, const std::string& attributes = "") {
  return "<feed xmlns=\"http://www.w3.org/2005/Atom\"" + attributes + ">" + entries + "</feed>";
}

// A JSON Feed item with the given members (and a title and a time).
std::string jsonItem(const std::string& members, int minute) {
  // members follows a comma already written after date_published, so it must not begin with one;
  // minute 2 gives title "t2" and time 14:02:00Z.
  return R"({"title":"t)" + std::to_string(minute) + R"(","date_published":"2023-03-07T14:)" +
         twoDigits(minute) + R"(:00Z",)" + members + "}";
}

// before is placed ahead of the items member and must end with a comma; the long-keys case uses it
// to add top-level title and unknown members.
std::string jsonFeed(const std::string& items, const std::string& before = "") {
  return R"({"version":"https://jsonfeed.org/version/1.1",)" + before + R"("items":[)" + items + "]}";
}

// Longer than the strings the JSON Feed reader leaves in the document.
const std::string kLong = R"(<p>a long body with \"quotes\", \\ and \/, \n\t, \u00e9t\u00C9 and \ud83d\ude00</p>)"
                          "<p>\xD0\xBA\xD0\xB8\xD1\x80 &amp; more</p>";

// An RSS item titled tN with a pubDate at minute N, e.g. 9 gives "t9" and 14:09:00 +0000.
std::string item(const std::string& inner, int minute) {
  return "<item><title>t" + std::to_string(minute) + "</title><pubDate>Tue, 07 Mar 2023 14:" +
         twoDigits(minute) + ":00 +0000</pubDate>" + inner + "</item>";
}

// For each case, parseFeed's items must match readAtOnce's item by item, and exactly the expected
// number of them must leave their description in the document instead of reading it.
TEST(DeferredDescriptions, SameItemsAsReadingAtOnce) {
  struct Case {
    const char* name;
    std::string body;
    std::size_t deferred;  // items whose description is left for later
    // Defaults to descriptions; the Atom content and JSON content cases ask for kContent so that
    // content bodies are the ones read.
    feeds::BodySource source = feeds::BodySource::kDescription;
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
      {"escaped and CDATA Atom html stays in the document, the other types are read at once",
       atomFeed(atomEntry("<summary type=\"html\"> &lt;b&gt;x &amp;amp; &eacute;&lt;/b&gt; </summary>", 1) +
                atomEntry("<summary type='HTML'><![CDATA[<p>cdata</p>]]> &amp; more</summary>", 2) +
                atomEntry("<summary type=\"html\"><b>raw</b> markup</summary>", 3) +
                atomEntry("<summary type=\"html\"><![CDATA[]]>&lt;i&gt;after an empty section</summary>", 4) +
                atomEntry("<summary type=\"text\">plain &lt;text&gt;</summary>", 5) +
                atomEntry("<summary type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\"><b>x</b></div>"
                          "</summary>",
                          6) +
                atomEntry("<summary type=\"html\">  </summary>", 7) +
                atomEntry("<summary>untyped &amp;amp;</summary>", 8)),
       2},
      {"Atom content before the summary, links resolved against xml:base",
       atomFeed(atomEntry("<content type=\"html\">&lt;p&gt;content&lt;/p&gt;</content>"
                          "<summary type=\"html\">&lt;p&gt;summary&lt;/p&gt;</summary>",
                          1) +
                    atomEntry("<content type=\"html\"/><summary type=\"html\">&lt;a href=\"s\"&gt;s&lt;/a&gt;</summary>",
                              2, " xml:base=\"http://h/posts/\"") +
                    atomEntry("<content type=\"html\">&lt;a href=\"c\"&gt;c&lt;/a&gt;</content>"
                              "<summary type=\"html\">unused</summary>",
                              3, " xml:base=\"http://h/posts/\"") +
                    atomEntry("<content type=\"html\">&lt;html&gt;</content>"
                              "<summary type=\"html\">&lt;a href=\"s\"&gt;summary instead&lt;/a&gt;</summary>",
                              4, " xml:base=\"http://h/posts/\"") +
                    atomEntry("<content type=\"html\"><![CDATA[<a href=\"d\">cdata</a>]]></content>", 5) +
                    atomEntry("<summary type=\"html\">&lt;b&gt;first&lt;/b&gt;</summary>"
                              "<summary type=\"text\">second</summary>",
                              6) +
                    atomEntry("<summary type=\"text\">first</summary>"
                              "<summary type=\"html\">&lt;b&gt;second&lt;/b&gt;</summary>",
                              7)),
       5, feeds::BodySource::kContent},
      {"short JSON Feed bodies are read at once",
       R"({"version":"https://jsonfeed.org/version/1.1","items":[{"id":"1","content_html":"<b>x</b>",)"
       R"("date_published":"2023-03-07T14:05:09Z"}]})",
       0, feeds::BodySource::kContent},
      {"long JSON Feed bodies stay in the document",
       jsonFeed(jsonItem(R"("content_html":")" + kLong + R"(","summary":"short")", 1) + "," +
                jsonItem(R"("content_html":"","content_text":")" + kLong + R"(\r\nline < & >")", 2) + "," +
                jsonItem(R"("content_text":"short < text")", 3) + "," +
                jsonItem(R"("summary":")" + kLong + R"(")", 4)),
       3, feeds::BodySource::kContent},
      {"JSON Feed summaries only, unless asked for content",
       jsonFeed(jsonItem(R"("content_html":")" + kLong + R"(","summary":")" + kLong + R"(!")", 1) + "," +
                jsonItem(R"("content_html":")" + kLong + R"(")", 2)),
       1},
      {"long JSON Feed titles, ids, links and keys are read at once",
       jsonFeed(R"({"id":")" + kLong + R"(","url":"http://x/)" + kLong + R"(","title":")" + kLong +
                    R"(","date_published":"2023-03-07T14:05:00Z",")" + kLong + R"(":")" + kLong +
                    R"(","tags":[")" + kLong + R"(",")" + kLong + R"("],"author":{"name":")" + kLong +
                    R"("},"attachments":[{"title":")" + kLong + R"(","url":null}],"summary":"s"})",
                R"("title":")" + kLong + R"(","unknown":{"a":[")" + kLong + R"(",{")" + kLong + R"(":0}]},)"),
       0},
      {"duplicate JSON Feed members: the last counts, long or short",
       jsonFeed(jsonItem(R"("summary":")" + kLong + R"(","SUMMARY":"short")", 1) + "," +
                jsonItem(R"("summary":"short","Summary":")" + kLong + R"(")", 2) + "," +
                jsonItem(R"("summary":")" + kLong + R"(","summary":null)", 3)),  // null changes nothing
       2},
      {"JSON Feed with invalid UTF-8 is read at once",
       jsonFeed(jsonItem(R"("summary":")" + kLong + "\xFF\"", 1)), 0},
  };
  // Both readers get the same body source, so any difference comes from deferring alone.
  for (const auto& c : cases) {
    auto eager = qvtest::readAtOnce(c.body, {.body = c.source});
    auto deferred = feeds::parseFeed("http://x/", c.body, {.body = c.source});
    ASSERT_TRUE(eager) << c.name << ": " << eager.error().message();
    ASSERT_TRUE(deferred) << c.name << ": " << deferred.error().message();
    // The document may move along with the feed: the items stay valid.
    feeds::FetchedFeed moved = std::move(*deferred);
    // The fetched items are sorted; each title appears once in a case.
    auto titles = [](const std::vector<feeds::Item>& items) {
      std::vector<std::string> t;
      for (const auto& it : items) t.push_back(it.title);
      // Sorting both title lists makes the check independent of the order each reader yields,
      // which matters for the out-of-order case.
      std::sort(t.begin(), t.end());
      return t;
    };
    // Equal sorted titles also mean equal counts, and every fetched title has an eager match, so
    // the find_if below never returns end.
    ASSERT_EQ(titles(moved.items), titles(*eager)) << c.name;
    std::size_t nDeferred = 0;
    for (const feeds::Item& d : moved.items) {
      auto found = std::find_if(eager->begin(), eager->end(), [&](const feeds::Item& e) { return e.title == d.title; });
      const feeds::Item& e = *found;
      // The eager reader never leaves markup behind; every description it gives is final text.
      EXPECT_TRUE(e.descriptionMarkup.empty());
      // An item counts as deferred exactly when its descriptionMarkup is non-empty; the bool adds
      // 0 or 1.
      nDeferred += !d.descriptionMarkup.empty();
      std::string scratch;
      // Checked for every item, deferred or not, so describe must also return the description of
      // items read at once.
      EXPECT_EQ(feeds::describe(d, scratch), e.description) << c.name << " item " << d.title;
      EXPECT_EQ(d.link, e.link) << c.name;
      EXPECT_EQ(d.guid, e.guid) << c.name;
      EXPECT_EQ(d.published, e.published) << c.name;
      // publishedTime is dereferenced unchecked; every case gives each item a date, so both
      // readers must set it.
      EXPECT_EQ(d.publishedTime->sec, e.publishedTime->sec) << c.name;
    }
    // Checks that the long JSON strings and escaped or CDATA markup stay in the document as the
    // cases expect, and that short, invalid or non-body strings are read at once.
    EXPECT_EQ(nDeferred, c.deferred) << c.name;
  }
}

// The JSON Feed reader reads a document without its long strings; what it
// refuses, it refuses as it does reading the whole.
TEST(DeferredDescriptions, JsonFeedErrorsAsReadingAtOnce) {
  // One item with a long summary, so the deferring reader has a string to skip; each bad document
  // adds one fault after or around it.
  const std::string body = jsonItem(R"("summary":")" + kLong + R"(")", 1);
  // The faults in order: trailing text, a trailing comma in the items array, a bad escape, a lone
  // low surrogate, a raw newline in a string, a numeric title, a summary given as an array, a long
  // top-level key followed by an object title, and a document cut off after 150 characters.
  const std::string bad[] = {
      jsonFeed(body) + " trailing",
      jsonFeed(body + ","),
      jsonFeed(body + "," + jsonItem(R"("summary":")" + kLong + R"(\x")", 2)),
      jsonFeed(body + "," + jsonItem(R"("summary":")" + kLong + R"(\udc00")", 2)),
      jsonFeed(body + "," + jsonItem(R"("summary":")" + kLong + "\n\"", 2)),
      jsonFeed(body + "," + jsonItem(R"("summary":")" + kLong + R"(","title":5)", 2)),
      jsonFeed(body + "," + jsonItem(R"("summary":[")" + kLong + R"("])", 2)),
      jsonFeed(body, R"(")" + kLong + R"(":1,"title":{},)"),
      jsonFeed(body).substr(0, 150),
  };
  // Each document must be refused by both readers with the same message, so skipping long strings
  // never hides or changes an error.
  for (const std::string& doc : bad) {
    auto eager = feeds::readJsonFeed(doc);
    // deferBodies asks the reader to leave long body strings in the document rather than decoding
    // them.
    auto deferred = feeds::readJsonFeed(doc, {.deferBodies = true});
    ASSERT_FALSE(eager) << doc;
    ASSERT_FALSE(deferred) << doc;
    // Message equality is the check: the deferred reader must report the fault the whole-document
    // reader reports.
    EXPECT_EQ(deferred.error().message(), eager.error().message()) << doc;
  }
}

}  // namespace
