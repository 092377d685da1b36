// Item bodies: the description, or the full content when asked for and the
// item has one; read at once and deferred alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/feed/fetch.h"
#include "app/feed/text.h"
#include "tests/feed/read_at_once.h"

namespace {

using feeds::BodySource;

// Builds an RSS 2.0 document with one item, with the content and dc namespaces declared under
// their usual prefixes and a title and pubDate already in place, so each case supplies only the
// body elements in inner.
std::string rss(const std::string& inner) {
  return "<rss xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel><item><title>t</title>"
         "<pubDate>Tue, 07 Mar 2023 14:05:00 +0000</pubDate>" +
         inner + "</item></channel></rss>";
}

std::string atom(const std::string& inner) {
  return "<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:base=\"http://h.example/blog/\"><entry><title>t</title>"
         "<updated>2023-03-07T14:05:09Z</updated>" +
         inner + "</entry></feed>";
}

// Builds a JSON Feed with one item holding an id and date; members is appended after
// date_published, so it must begin with a comma.
std::string json(const std::string& members) {
  return R"({"version":"https://jsonfeed.org/version/1.1","items":[{"id":"1","date_published":"2023-03-07T14:05:09Z")" +
         members + "}]}";
}

// Each case gives the expected body for both sources. kContent takes the full content
// (content:encoded, Atom content, content_html, then content_text, or media:description) only when
// the item has a non-blank one. Otherwise it yields the same text as kDescription.
TEST(ItemBodies, DescriptionOrFullContent) {
  struct Case {
    const char* name;
    // The whole feed document handed to both readers.
    std::string body;
    std::string description;  // the body with BodySource::kDescription
    std::string content;      // with BodySource::kContent
  } cases[] = {
      {"RSS content:encoded in CDATA",
       rss("<description>short</description><content:encoded><![CDATA[<p>full &amp; more</p>]]></content:encoded>"),
       "short", "<p>full &amp; more</p>"},
      {"RSS content:encoded escaped, under another prefix",
       "<rss xmlns:c=\"http://purl.org/rss/1.0/modules/content/\"><channel><item><title>t</title>"
       "<pubDate>Tue, 07 Mar 2023 14:05:00 +0000</pubDate><description>short</description>"
       "<c:encoded>&lt;p&gt;full&lt;/p&gt;</c:encoded></item></channel></rss>",
       "short", "<p>full</p>"},
      {"RSS without content keeps the description", rss("<description>&lt;b&gt;d&lt;/b&gt;</description>"), "<b>d</b>",
       "<b>d</b>"},
      {"RSS blank content keeps the description",
       rss("<description>d</description><content:encoded> <![CDATA[]]> </content:encoded>"), "d", "d"},
      {"RSS content without description", rss("<content:encoded>only &amp;amp; this</content:encoded>"), "",
       "only &amp; this"},
      {"RSS the last content element counts",
       rss("<content:encoded>one</content:encoded><description>d</description><content:encoded>two</content:encoded>"),
       "d", "two"},
      {"RSS 1.0 item under the root",
       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\" "
       "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
       "<item><title>t</title><dc:date>2023-03-07T14:05:09Z</dc:date><description>d</description>"
       "<content:encoded>&lt;i&gt;c&lt;/i&gt;</content:encoded></item></rdf:RDF>",
       "d", "<i>c</i>"},
      {"Atom html content with xml:base",
       atom("<summary>s</summary><content type=\"html\">&lt;a href=\"x\"&gt;full&lt;/a&gt;</content>"), "s",
       "<a href=\"http://h.example/blog/x\">full</a>"},
      {"Atom xhtml content", atom("<summary>s</summary><content type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">"
                                  "<p>full</p></div></content>"),
       "s", "<p>full</p>"},
      {"Atom text content", atom("<summary>s</summary><content>a &amp;lt; b</content>"), "s", "a &lt; b"},
      {"Atom content by reference keeps the summary",
       atom("<summary>s</summary><content src=\"http://h.example/full\" type=\"text/html\"/>"), "s", "s"},
      {"JSON content_html", json(R"(,"summary":"s","content_html":"<p>full</p>","content_text":"plain")"), "s",
       "<p>full</p>"},
      {"JSON content_text as plain text",
       json(R"(,"summary":"s","content_text":"a < b & c\nline two\r\n\r\nnext")"), "s",
       "a &lt; b &amp; c<br>line two<br><br>next"},
      {"JSON empty content_html falls to content_text", json(R"(,"content_html":"","content_text":"t")"), "", "t"},
      {"JSON without content keeps the summary", json(R"(,"summary":"s")"), "s", "s"},
      // Video feeds keep their text in media:group/media:description.
      {"Atom media:group only",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:media=\"http://search.yahoo.com/mrss/\"><entry>"
       "<title>t</title><updated>2023-03-07T14:05:09Z</updated><media:group><media:title>t</media:title>"
       "<media:description>Line &amp; one\nline &lt;two&gt;</media:description></media:group></entry></feed>",
       "", "Line &amp; one<br>line &lt;two&gt;"},
      {"Atom media:group with a summary",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:m=\"http://search.yahoo.com/mrss/\"><entry>"
       "<title>t</title><updated>2023-03-07T14:05:09Z</updated><summary>s</summary>"
       "<m:group><m:description>d</m:description></m:group></entry></feed>",
       "s", "s"},
      {"RSS media:description of type html",
       "<rss xmlns:media=\"http://search.yahoo.com/mrss/\"><channel><item><title>t</title>"
       "<pubDate>Tue, 07 Mar 2023 14:05:00 +0000</pubDate><media:group>"
       "<media:description type=\"html\">&lt;b&gt;d&lt;/b&gt;</media:description>"
       "<media:description>second</media:description></media:group></item></channel></rss>",
       "", "<b>d</b>"},
      {"RSS media:description with a description",
       "<rss xmlns:media=\"http://search.yahoo.com/mrss/\"><channel><item><title>t</title>"
       "<pubDate>Tue, 07 Mar 2023 14:05:00 +0000</pubDate><description>d</description>"
       "<media:description>m</media:description></item></channel></rss>",
       "d", "d"},
  };
  // Every case runs under both body sources and through both readers, so the eager and deferred
  // paths are held to the same expected text.
  for (const auto& c : cases) {
    for (BodySource source : {BodySource::kDescription, BodySource::kContent}) {
      const std::string& want = source == BodySource::kContent ? c.content : c.description;
      // readAtOnce fills each item's description directly while reading.
      auto eager = qvtest::readAtOnce(c.body, {.body = source});
      auto deferred = feeds::parseFeed("http://x/", c.body, {.body = source});
      ASSERT_TRUE(eager) << c.name << ": " << eager.error().message();
      ASSERT_TRUE(deferred) << c.name << ": " << deferred.error().message();
      // Every document holds exactly one item, so the checks below can index item 0.
      ASSERT_EQ(eager->size(), 1u) << c.name;
      ASSERT_EQ(deferred->items.size(), 1u) << c.name;
      // Fresh working buffer passed to describe for this item alone.
      std::string scratch;
      // The suffix in the failure message tells which source failed, since each case is checked
      // twice.
      EXPECT_EQ((*eager)[0].description, want) << c.name << (source == BodySource::kContent ? " (content)" : "");
      // For a deferred item, describe must rebuild exactly what the eager reader stored, including
      // entity decoding, fallbacks and link resolution.
      EXPECT_EQ(feeds::describe(deferred->items[0], scratch), want)
          << c.name << (source == BodySource::kContent ? " (content, deferred)" : " (deferred)");
    }
  }
}

}  // namespace
