/*
 * Checks the Atom reader, the helper that unwraps a single div, and the two URL resolvers against
 * hand-written feeds and RFC 3986 cases. Most tests build feed text, read it through the local
 * read helper, and compare fields of the resulting items: title, link, guid, description, dates,
 * language and enclosures. Other tests cover xml:base resolution at several levels, plus
 * concurrent reads, markup longer than one parser piece, and nesting deeper than the parser's
 * depth cap.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/feed/atom_html.h"
#include "app/feed/readers_internal.h"
#include "app/net/url.h"
#include "app/html/html_dom.h"
#include "app/html/html_pieces.h"
#include "base/time.h"

namespace {

// A failed read records a non-fatal failure with the reader's message and returns no items. The
// size ASSERT that follows each call then stops the test.
std::vector<feeds::Item> read(const std::string& body) {
  auto r = feeds::readAtom(body);
  EXPECT_TRUE(r) << (r ? "" : r.error().message());
  return r ? std::move(*r) : std::vector<feeds::Item>{};
}

TEST(ReadAtom, EntryFieldsAndDates) {
  auto items = read(R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom"><title>F</title>
<entry><title>One &amp;amp; two</title><id>urn:uuid:1</id>
  <link rel="self" href="http://x/self"/><link href="http://x/alt"/><link rel="alternate" href="http://x/later"/>
  <summary type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml"><p>Hi&#160;<b>there</b></p></div></summary>
  <content type="html">not used</content>
  <published>2023-03-07T14:05:09+03:00</published><updated>2024-01-01T00:00:00Z</updated></entry>
<entry><title type="html">&lt;b&gt;Bold&lt;/b&gt;</title><summary type="text/html">&lt;p&gt;x&lt;/p&gt;</summary>
  <updated>2023-03-08T10:00:00Z</updated></entry>
<entry><title type="text/plain" mode="base64">SGVsbG8=</title><summary mode="base64">SGVsbG8=</summary>
  <issued>garbage</issued><modified>2023-03-09T10:00:00Z</modified>
  <link rel="ALTERNATE" href="http://x/no"/></entry>
</feed>)");
  ASSERT_EQ(items.size(), 3u);
  // A plain-text title is decoded once, so "&amp;amp;" in the source becomes "&amp;".
  EXPECT_EQ(items[0].title, "One &amp; two");
  EXPECT_EQ(items[0].guid, "urn:uuid:1");
  // The rel="self" link is skipped. The first link without rel wins over a later rel="alternate".
  EXPECT_EQ(items[0].link, "http://x/alt");
  // The description comes from the summary, not from the content element. The xhtml div wrapper is
  // dropped, and the no-break space of &#160; is written back as &nbsp;.
  EXPECT_EQ(items[0].description, "<p>Hi&nbsp;<b>there</b></p>");
  // published keeps the source text of the published element, even though an updated element is
  // also present.
  EXPECT_EQ(items[0].published, "2023-03-07T14:05:09+03:00");
  ASSERT_TRUE(items[0].publishedTime);
  // 14:05:09 at +03:00 is 11:05:09 UTC.
  EXPECT_EQ(base::formatFull(*items[0].publishedTime), "2023-03-07 11:05:09 +0000 UTC");

  EXPECT_EQ(items[1].title, "Bold");  // a title of markup is its text
  EXPECT_EQ(items[1].description, "<p>x</p>");  // text/html: only references decoded
  // With only updated present, its text becomes published.
  EXPECT_EQ(items[1].published, "2023-03-08T10:00:00Z");
  ASSERT_TRUE(items[1].publishedTime);

  // Under type text/plain, mode="base64" is ignored. The summary with no type is decoded from
  // Base64 to "Hello".
  EXPECT_EQ(items[2].title, "SGVsbG8=");  // a text type is never Base64
  EXPECT_EQ(items[2].description, "Hello");
  // An unparsable issued date is kept as text, while the parsed time comes from modified.
  EXPECT_EQ(items[2].published, "garbage");
  ASSERT_TRUE(items[2].publishedTime);  // from "modified"
  EXPECT_EQ(base::formatFull(*items[2].publishedTime), "2023-03-09 10:00:00 +0000 UTC");
  // rel="ALTERNATE" in upper case does not count as alternate, so the entry has no link.
  EXPECT_EQ(items[2].link, "");
}

// A title of type html or xhtml is shown as plain text: tags dropped,
// references decoded, white space collapsed. A text title keeps what looks
// like markup.
TEST(ReadAtom, HtmlTitlesAreText) {
  struct Case {
    std::string what, title, want;
  } const cases[] = {
      {"escaped html", R"(<title type="html">Using &lt;code&gt;crashmail&lt;/code&gt; with
        &lt;em&gt;JAM&lt;/em&gt; &amp;amp; MSG</title>)",
       "Using crashmail with JAM & MSG"},
      {"html in CDATA", R"(<title type="html"><![CDATA[Caf&eacute; <b>open</b>&nbsp;late]]></title>)",
       "Caf\u00E9 open\u00A0late"},
      {"xhtml in a div", R"(<title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">A<br/>B
        <em>C</em><script>x()</script></div></title>)",
       "A B C"},
      {"text keeps its angle brackets", R"(<title type="text">a &lt;b&gt; c</title>)", "a <b> c"},
      {"no type: text", R"(<title>Tom &amp;amp; Jerry</title>)", "Tom &amp; Jerry"},
  };
  for (const Case& c : cases) {
    // Each title is placed in a minimal one-entry feed with an updated date.
    auto items = read("<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry>" + c.title +
                      "<updated>2026-01-05T00:00:00Z</updated></entry></feed>");
    ASSERT_EQ(items.size(), 1u) << c.what;
    EXPECT_EQ(items[0].title, c.want) << c.what;
  }
}

// A podcast feed: enclosures (rel="enclosure" links, resolved against
// xml:base) and the language (xml:lang of the entry, else of the feed).
TEST(ReadAtom, EnclosuresAndLanguage) {
  auto items = read(R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:lang="de-DE" xml:base="http://p.example/">
<entry><title>Folge 1</title><updated>2026-01-05T00:00:00Z</updated>
  <link rel="enclosure" type="audio/mpeg" length="24312001" href="media/f1.mp3"/>
  <link rel="enclosure" href=""/><link href="http://p.example/f1"/></entry>
<entry xml:lang="en"><title>Episode 2</title><updated>2026-01-06T00:00:00Z</updated>
  <link rel="enclosure" href="http://cdn.example/e2.ogg" length="many"/></entry>
</feed>)");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].language, "de-DE");
  // The enclosure links never become the item's link. The link is the one without rel.
  EXPECT_EQ(items[0].link, "http://p.example/f1");
  ASSERT_EQ(items[0].enclosures.size(), 1u);
  EXPECT_EQ(items[0].enclosures[0].url, "http://p.example/media/f1.mp3");
  EXPECT_EQ(items[0].enclosures[0].type, "audio/mpeg");
  EXPECT_EQ(items[0].enclosures[0].length, 24312001);
  EXPECT_EQ(items[1].language, "en");
  ASSERT_EQ(items[1].enclosures.size(), 1u);
  EXPECT_EQ(items[1].enclosures[0].url, "http://cdn.example/e2.ogg");
  // A length that is not a number becomes 0. The entry's xml:lang "en" overrides the feed's
  // "de-DE".
  EXPECT_EQ(items[1].enclosures[0].length, 0);
}

TEST(ReadAtom, XmlBaseResolvesLinksIdsAndHtml) {
  auto items = read(R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:base="http://example.org/blog/">
<entry xml:base="posts"><id>1</id><link href="../a?x=1#f"/>
  <summary type="html" xml:base="/root/">&lt;a href="b.html" title="t"&gt;l&lt;/a&gt; &lt;img alt="" src="i.png"&gt;</summary>
  <title type="xhtml"><div><a href="c">c</a> <a name="n" cite="q" href="d">d</a></div></title></entry>
<entry><id>tag:example.org,2024:1</id><link href="//cdn.example/x"/></entry>
</feed>)");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].guid, "http://example.org/blog/posts/1");
  EXPECT_EQ(items[0].link, "http://example.org/blog/a?x=1#f");
  EXPECT_EQ(items[0].description,
            "<a href=\"http://example.org/root/b.html\" title=\"t\">l</a> <img alt=\"\" src=\"http://example.org/root/i.png\">");
  EXPECT_EQ(items[0].title, "c d");  // a title of markup is its text
  EXPECT_EQ(items[1].guid, "tag:example.org,2024:1");
  // A tag: id already has a scheme and stays unchanged. A scheme-relative link takes http from the
  // base.
  EXPECT_EQ(items[1].link, "http://cdn.example/x");
}

TEST(ReadAtom, NestedXmlBaseResolvesAgainstItsParent) {
  // An xml:base is resolved against its parent's base as RFC 3986 says (the
  // parent's last segment is replaced); links, ids and HTML are then
  // resolved against the result with a slash appended to its path.
  struct Case { const char* feedBase; const char* entry; const char* link; const char* id; const char* html; };
  const Case cases[] = {
      // The document's own address as the feed's base, "posts/" on each path.
      {"http://x.example/blog/feed.atom", R"(<entry xml:base="posts/"><link href="one"/><id>one</id>
         <summary type="html">&lt;a href="one"&gt;o&lt;/a&gt;</summary></entry>)",
       "http://x.example/blog/posts/one", "http://x.example/blog/posts/one",
       R"(<a href="http://x.example/blog/posts/one">o</a>)"},
      {"http://x.example/blog/feed.atom", R"(<entry><link xml:base="posts/" href="one"/><id xml:base="posts/">one</id>
         <summary type="xhtml" xml:base="posts/"><div><a href="one">o</a></div></summary></entry>)",
       "http://x.example/blog/posts/one", "http://x.example/blog/posts/one",
       R"(<a href="http://x.example/blog/posts/one">o</a>)"},
      // Three levels, with dot segments and a query on the way.
      {"http://a/b/c/d;p?q", R"(<entry xml:base="g/"><link xml:base="../h/" href="x"/><id xml:base="?y">i</id>
         <summary type="html" xml:base="/k/./l/../m">&lt;img src="n"&gt;</summary></entry>)",
       "http://a/b/c/h/x", "http://a/b/c/g/i", R"(<img src="http://a/k/m/n">)"},
      // A relative feed base with nothing to resolve it against stays relative.
      {"blog/", R"(<entry xml:base="posts/"><link href="one"/><id>one</id></entry>)",
       "blog/posts/one", "blog/posts/one", ""},
  };
  for (const Case& c : cases) {
    auto items = read(std::string(R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:base=")") + c.feedBase +
                      R"(">)" + c.entry + "</feed>");
    ASSERT_EQ(items.size(), 1u) << c.entry;
    EXPECT_EQ(items[0].link, c.link) << c.entry;
    EXPECT_EQ(items[0].guid, c.id) << c.entry;
    EXPECT_EQ(items[0].description, c.html) << c.entry;
  }
}

TEST(ReadAtom, WithoutBaseNothingIsResolved) {
  auto items = read(R"(<feed xmlns="http://www.w3.org/2005/Atom"><entry><id>1</id><link href="rel/x"/>
  <summary type="html"><![CDATA[<a href="rel">x</a>]]></summary></entry></feed>)");
  ASSERT_EQ(items.size(), 1u);
  // With no xml:base anywhere, relative ids, links and HTML URLs are kept as written.
  EXPECT_EQ(items[0].guid, "1");
  EXPECT_EQ(items[0].link, "rel/x");
  EXPECT_EQ(items[0].description, "<a href=\"rel\">x</a>");
}

TEST(ReadAtom, PrefixedAtomAndAtom03) {
  // The namespace prefix does not matter; elements are matched by the Atom namespace.
  auto items = read(R"(<a:feed xmlns:a="http://www.w3.org/2005/Atom"><a:entry><a:title>P</a:title>
  <a:published>2023-03-07T00:00:00Z</a:published></a:entry></a:feed>)");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].title, "P");
  auto old = read(R"(<feed version="0.3" xmlns="http://purl.org/atom/ns#"><entry><title mode="escaped" type="text/html">&lt;i&gt;x&lt;/i&gt;</title>
  <issued>2004-01-01T00:00:00Z</issued></entry></feed>)");
  ASSERT_EQ(old.size(), 1u);
  // In Atom 0.3, mode="escaped" with type text/html decodes the markup once and keeps its tags.
  // This differs from an Atom 1.0 html title, which is reduced to its text.
  EXPECT_EQ(old[0].title, "<i>x</i>");
  EXPECT_EQ(old[0].published, "2004-01-01T00:00:00Z");
}

// Four threads each read the same feed 200 times. Any read that fails or yields a different
// description lowers the count below 4 × 200 = 800.
TEST(ReadAtom, ConcurrentReadersEachHaveTheirOwnHtmlParser) {
  const std::string feed = R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:base="http://h/"><entry>
  <summary type="xhtml"><div><a href="x">x</a></div></summary><updated>2023-01-01T00:00:00Z</updated></entry></feed>)";
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 200; ++j) {
        auto r = feeds::readAtom(feed);
        if (r && r->size() == 1 && (*r)[0].description == "<a href=\"http://h/x\">x</a>") ++good;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 800);
}

TEST(UnwrapDiv, OnlyASingleDiv) {
  struct Case { const char* in; const char* out; };
  // Only a lone div is unwrapped, and text outside it is dropped. Two divs, or none, leave the
  // input as it is. The contents of script and pre stay byte for byte.
  const Case cases[] = {
      {"<div class=\"a\"><p>x &amp; y</p><br></div>", "<p>x &amp; y</p><br>"},
      {" text <div>in</div> more ", "in"},
      {"<div>a</div><div>b</div>", "<div>a</div><div>b</div>"},
      {"<p>no div</p>", "<p>no div</p>"},
      {"<div><script>if (a < b) x();</script><pre>\n\nkeep</pre></div>",
       "<script>if (a < b) x();</script><pre>\n\nkeep</pre>"},
  };
  for (const Case& c : cases) EXPECT_EQ(feeds::unwrapDiv(c.in), c.out) << c.in;
  // NUL characters are dropped before parsing, as for descriptions.
  EXPECT_EQ(feeds::unwrapDiv(std::string("<div>a\0\0b<i>\0c</i></div>", 25)), "ab<i>c</i>");
}

// Markup longer than the parser takes at once: unwrapped without a parse,
// links resolved a piece at a time, so that no tree holds all of it.
TEST(UnwrapDiv, LongMarkupWithoutAParse) {
  // Every input below contains a body of exactly kPieceBytes, so each one is longer than a single
  // piece.
  const std::string body(html::kPieceBytes, 'x');
  struct Case { std::string in, out; };
  // A case-insensitive tag name, a quoted '>' inside an attribute and a space before the closing
  // '>' still count as one outer div. A "divx" tag, a p element, or a div that is never closed
  // leave the input unchanged.
  const Case cases[] = {
      {" <DIV class='a>b'>" + body + "</div >\n", body},
      {"<div>" + body + "</div><div>y</div>", body + "</div><div>y"},  // as written: no parse
      {"<divx>" + body + "</divx>", "<divx>" + body + "</divx>"},
      {"<p>" + body + "</p>", "<p>" + body + "</p>"},
      {"<div>" + body, "<div>" + body},
  };
  for (const Case& c : cases) EXPECT_EQ(feeds::unwrapDiv(c.in), c.out) << c.in.substr(0, 20);
}

TEST(ReadAtom, LongXhtmlIsReadInPieces) {
  std::string inner;
  // The loop grows the summary to at least three pieces. Each paragraph carries its own relative
  // link, "p0", "p1" and so on.
  for (int i = 0; inner.size() < 3 * html::kPieceBytes; ++i)
    inner += "<p>Paragraph <i>" + std::to_string(i) + "</i> <a href=\"p" + std::to_string(i) + "\">link</a></p>";
  auto items = read(R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:base="http://h/b/"><entry>)"
                    R"(<updated>2023-01-01T00:00:00Z</updated><summary type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">)" +
                    inner + "</div></summary></entry></feed>");
  ASSERT_EQ(items.size(), 1u);
  const std::string& d = items[0].description;
  EXPECT_TRUE(d.starts_with(R"(<p>Paragraph <i>0</i> <a href="http://h/b/p0">link</a></p>)")) << d.substr(0, 80);
  // No href="p… remains, so links in every piece were resolved, not just those in the first piece.
  EXPECT_EQ(d.find("href=\"p"), std::string::npos) << "every piece's links are resolved";
  std::size_t links = 0;
  for (std::size_t i = 0; (i = d.find("\">link</a>", i)) != std::string::npos; ++i) ++links;
  std::size_t written = 0;
  for (std::size_t i = 0; (i = inner.find("\">link</a>", i)) != std::string::npos; ++i) ++written;
  // Equal counts show that no link was lost or doubled where the pieces meet.
  EXPECT_EQ(links, written);
}

TEST(ReadAtom, DeeplyNestedXhtmlIsBoundedLikeADescription) {
  // 100,000 nested divs: the HTML parser's depth cap holds in the Atom
  // reader's own HTML work too (unwrapping and resolving), so the entry is
  // read in time linear in its size and its markup nests at most that deep.
  constexpr int kDivs = 100000;
  // The top-level link shows that resolution still happens while the depth cap is in force.
  std::string nested = "<div><a href=\"x\">top</a>";
  for (int i = 1; i < kDivs; ++i) nested += "<div>";
  nested += "deep";
  for (int i = 0; i < kDivs; ++i) nested += "</div>";
  auto items = read(R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:base="http://h/"><entry><summary type="xhtml">)" +
                    nested + "</summary></entry></feed>");
  ASSERT_EQ(items.size(), 1u);
  const std::string& d = items[0].description;
  EXPECT_TRUE(d.starts_with(R"(<a href="http://h/x">top</a><div><div>)")) << d.substr(0, 80);
  EXPECT_NE(d.find("deep"), std::string::npos);
  std::size_t divs = 0;  // all nested, so their count is the depth
  for (std::size_t i = 0; (i = d.find("<div>", i)) != std::string::npos; i += 5) ++divs;
  // The nested divs kept fit under the parser's cap, kMaxDepth.
  EXPECT_LT(divs, html::kMaxDepth);
}

TEST(ResolveUrl, Rfc3986Examples) {
  // RFC 3986 section 5.4, base http://a/b/c/d;p?q (taken as a directory here).
  const char* base = "http://a/b/c/";
  struct Case { const char* ref; const char* out; };
  const Case cases[] = {
      {"g:h", "g:h"},          {"g", "http://a/b/c/g"},      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},       {"//g", "http://g"},
      {"?y", "http://a/b/c/?y"}, {"#s", "http://a/b/c/#s"},  {"..", "http://a/b/"},
      {"../..", "http://a/"},  {"../../../g", "http://a/g"}, {"g;x=1/../y", "http://a/b/c/y"},
      {"", "http://a/b/c/"},
  };
  for (const Case& c : cases) EXPECT_EQ(net::resolveUrl(base, c.ref), c.out) << c.ref;
  // A base without a trailing slash gets one before "d" is merged, so "c" is kept as a segment
  // instead of being replaced.
  EXPECT_EQ(net::resolveUrl("http://a/b/c", "d"), "http://a/b/c/d");  // slash appended
  EXPECT_EQ(net::resolveUrl("http://a", "d"), "http://a/d");
  // An empty base returns the reference unchanged.
  EXPECT_EQ(net::resolveUrl("", "d"), "d");
}

TEST(ResolveReference, Rfc3986NormalAndAbnormalExamples) {
  // RFC 3986 sections 5.4.1 and 5.4.2, base http://a/b/c/d;p?q, strict.
  struct Case { const char* ref; const char* out; };
  const Case cases[] = {
      {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
      {"../", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"},
      {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."}, {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"}, {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"}, {"http:g", "http:g"},
  };
  for (const Case& c : cases) EXPECT_EQ(net::resolveReference("http://a/b/c/d;p?q", c.ref), c.out) << c.ref;
  // An empty base leaves a relative reference relative.
  EXPECT_EQ(net::resolveReference("", "posts/"), "posts/");
}

}  // namespace
