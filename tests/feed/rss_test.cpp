/*
 * Checks the RSS reader on its own, using inline documents. It covers which element supplies each
 * item field when several could, how entities, CDATA and declared encodings are decoded, how dates
 * become times, and which documents are refused. Each test reads through the helper below and
 * compares items in document order.
 */
#include <gtest/gtest.h>

#include "app/feed/readers_internal.h"
#include "base/time.h"

namespace {

// Uses EXPECT rather than ASSERT so a failed read still returns: the test gets an empty vector,
// which its size assertion then stops on, and the reader's error message has already been printed.
std::vector<feeds::Item> read(const std::string& body) {
  auto r = feeds::readRss(body);
  EXPECT_TRUE(r) << (r ? "" : r.error().message());
  return r ? std::move(*r) : std::vector<feeds::Item>{};
}

TEST(ReadRss, Rss2ItemFields) {
  auto items = read(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/"
     xmlns:atom="http://www.w3.org/2005/Atom">
<channel><title>Feed title</title><link>http://feed.example/</link>
<item>
  <title>First &amp;amp; AT&T</title>
  <description><![CDATA[<p>Hello <b>world</b></p>]]></description>
  <link>http://feed.example/1</link>
  <atom:link href="http://elsewhere.example/"/>
  <guid isPermaLink="false">id-1</guid>
  <pubDate>Tue, 07 Mar 2023 14:05:09 +0300</pubDate>
  <content:encoded><![CDATA[full text]]></content:encoded>
</item>
<item><title>Second</title><description>&lt;p&gt;escaped&lt;/p&gt;</description>
  <PUBDATE>Tue, 7 Mar 2023 14:05:09 +0300</PUBDATE><title>Second, last title</title></item>
<item><title>Body only in content</title><content:encoded>text</content:encoded>
  <pubDate>garbage</pubDate></item>
</channel></rss>)");
  ASSERT_EQ(items.size(), 3u);
  // The title was entity-escaped twice, so decoding it once leaves a literal "&amp;".
  EXPECT_EQ(items[0].title, "First &amp; AT&T");
  EXPECT_EQ(items[0].description, "<p>Hello <b>world</b></p>");
  // The item's own link element wins over the atom:link beside it.
  EXPECT_EQ(items[0].link, "http://feed.example/1");
  EXPECT_EQ(items[0].guid, "id-1");
  EXPECT_EQ(items[0].published, "Tue, 07 Mar 2023 14:05:09 +0300");
  ASSERT_TRUE(items[0].publishedTime);
  // The offset is applied: 14:05:09 at +0300 is 11:05:09 UTC.
  EXPECT_EQ(base::formatFull(*items[0].publishedTime), "2023-03-07 11:05:09 +0000 UTC");

  // Of this item's two titles the later one is kept. The upper-case PUBDATE is still read, and its
  // one-digit day gives the same time.
  EXPECT_EQ(items[1].title, "Second, last title");
  EXPECT_EQ(items[1].description, "<p>escaped</p>");
  EXPECT_EQ(items[1].published, "Tue, 7 Mar 2023 14:05:09 +0300");
  ASSERT_TRUE(items[1].publishedTime);
  EXPECT_EQ(base::formatFull(*items[1].publishedTime), "2023-03-07 11:05:09 +0000 UTC");

  // content:encoded does not fill an empty description. An unreadable pubDate keeps its text but
  // has no parsed time.
  EXPECT_EQ(items[2].description, "");
  EXPECT_EQ(items[2].published, "garbage");
  EXPECT_FALSE(items[2].publishedTime);
}

// A podcast channel: the episodes have no title, an enclosure each; the
// channel's language (written after the items here) is every item's unless
// the item has its own dc:language.
TEST(ReadRss, PodcastEnclosuresAndLanguage) {
  auto items = read(R"(<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/"><channel>
<item><description>Folge 12: Der Hub</description><pubDate>Mon, 05 Jan 2026 00:00:00 +0000</pubDate>
  <enclosure url="https://cdn.example/f12.mp3?a=1&amp;b=2" length=" 24312001 " type="audio/mpeg"/></item>
<item><dc:language>en-GB</dc:language><enclosure url="https://cdn.example/e13.mp3"/>
  <enclosure url="https://cdn.example/e13.jpg" type="image/jpeg" length="-5"/><enclosure url=""/></item>
<language>de-de</language>
</channel></rss>)");
  // The enclosure with an empty url is dropped, which is why the second item has two, not three.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, "");
  EXPECT_EQ(items[0].language, "de-de");
  ASSERT_EQ(items[0].enclosures.size(), 1u);
  // The url attribute's entity is decoded, and the spaces around the length are trimmed before it
  // is parsed.
  EXPECT_EQ(items[0].enclosures[0].url, "https://cdn.example/f12.mp3?a=1&b=2");
  EXPECT_EQ(items[0].enclosures[0].type, "audio/mpeg");
  EXPECT_EQ(items[0].enclosures[0].length, 24312001);
  EXPECT_EQ(items[1].language, "en-GB");
  ASSERT_EQ(items[1].enclosures.size(), 2u);
  EXPECT_EQ(items[1].enclosures[0].url, "https://cdn.example/e13.mp3");
  EXPECT_EQ(items[1].enclosures[0].type, "");
  EXPECT_EQ(items[1].enclosures[1].length, 0);  // not a size
}

TEST(ReadRss, DublinCoreFallbacks) {
  auto items = read(R"(<rss xmlns:d="http://purl.org/dc/elements/1.1/"><channel>
<item><pubDate>not a date</pubDate><d:date> 2023-03-07T14:05:09+03:00 </d:date>
  <d:date>2020-01-01</d:date><d:title>DC &amp; title</d:title><d:description>DC desc</d:description></item>
<item><title>Own</title><dc:date>2023-03-07</dc:date><dc:title>unused</dc:title></item>
<item><foo:title xmlns:foo="urn:other">ext</foo:title><guid>g</guid></item>
</channel></rss>)");
  ASSERT_EQ(items.size(), 3u);
  // dc:title and dc:description fill fields the item lacks, even though the prefix here is "d",
  // not "dc".
  EXPECT_EQ(items[0].title, "DC & title");
  EXPECT_EQ(items[0].description, "DC desc");
  EXPECT_EQ(items[0].published, "not a date");  // the unreadable pubDate text stays
  ASSERT_TRUE(items[0].publishedTime);
  // The time comes from the first dc:date, trimmed, and keeps its own +0300 offset, so only the
  // first 25 characters are compared. The later 2020 date is not used.
  EXPECT_EQ(base::formatFull(*items[0].publishedTime).substr(0, 25), "2023-03-07 14:05:09 +0300");

  EXPECT_EQ(items[1].title, "Own");
  EXPECT_EQ(items[1].published, "2023-03-07");  // dc prefix without a declaration
  ASSERT_TRUE(items[1].publishedTime);

  EXPECT_EQ(items[2].title, "");  // extension elements never supply fields
  EXPECT_FALSE(items[2].publishedTime);
}

TEST(ReadRss, Rss1ItemsUnderTheRootFollowChannelItems) {
  auto items = read(R"(<?xml version="1.0"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
         xmlns:dc="http://purl.org/dc/elements/1.1/">
  <item rdf:about="http://x/a"><title>A</title><dc:date>2023-01-02</dc:date></item>
  <channel rdf:about="http://x/"><title>Chan</title>
    <items><rdf:Seq><rdf:li resource="http://x/a"/></rdf:Seq></items>
    <item><title>In channel</title></item></channel>
  <item rdf:about="http://x/b"><title>B</title></item>
</rdf:RDF>)");
  // Items inside the channel come first, then those directly under the root in document order. The
  // rdf:Seq entries are not items.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].title, "In channel");
  EXPECT_EQ(items[1].title, "A");
  EXPECT_EQ(items[2].title, "B");
}

// The declared windows-1251 encoding is applied, so the title's single bytes come back as the
// UTF-8 of the expected escapes.
TEST(ReadRss, Windows1251Declaration) {
  auto items = read("<?xml version=\"1.0\" encoding=\"windows-1251\"?><rss><channel><item><title>"
                    "\xCD\xEE\xE2\xEE\xF1\xF2\xE8</title></item></channel></rss>");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].title, "\u041D\u043E\u0432\u043E\u0441\u0442\u0438");
}

// Each body must fail to read: an unclosed document, an attribute quote never closed, and an
// unknown encoding name.
TEST(ReadRss, MalformedDocumentFails) {
  for (const char* body : {"<rss><channel><item><title>x</title>", "<rss><channel><item><title x='1></rss>",
                           "<?xml version=\"1.0\" encoding=\"nope\"?><rss/>"}) {
    auto r = feeds::readRss(body);
    EXPECT_FALSE(r) << body;
  }
}

}  // namespace
