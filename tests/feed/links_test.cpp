// Links made absolute against the address of the document that holds them,
// and the feeds an HTML page names.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "app/feed/atom_html.h"
#include "app/feed/fetch.h"
#include "app/feed/page_feeds.h"
#include "app/net/url.h"
#include "app/html/html_dom.h"

namespace {

TEST(ResolveAgainstDocument, RelativeValuesOnly) {
  const char* base = "http://h/a/feed.xml?x=1";
  struct Case { const char* markup; const char* want; };
  const Case cases[] = {
      {"<a href=\"b.html\">x</a>", "<a href=\"http://h/a/b.html\">x</a>"},
      {"<p><img src=\"/i.png\" alt=\"\"></p>", "<p><img src=\"http://h/i.png\" alt=\"\"></p>"},
      {"<A HREF='rel'>x</A>", "<a href=\"http://h/a/rel\">x</a>"},
      {"<a href = rel>x</a>", "<a href=\"http://h/a/rel\">x</a>"},
      {"<a\nhref=\" //cdn/x \">x</a>", "<a href=\"http://cdn/x\">x</a>"},
      {"<a href=\"&#x2F;x\">x</a>", "<a href=\"http://h/x\">x</a>"},          // a reference in the value
      {"<a data-href=\"http://x/\" href=\"rel\">x</a>", "<a data-href=\"http://x/\" href=\"http://h/a/rel\">x</a>"},
      {"<a href=\"#top\">x</a>", "<a href=\"http://h/a/feed.xml?x=1#top\">x</a>"},
      {"<a href=\"?y=2\">x</a>", "<a href=\"http://h/a/feed.xml?y=2\">x</a>"},
      {"<a href=\"../up\">x</a>", "<a href=\"http://h/up\">x</a>"},
      // Only the first URL attribute of an element counts, relative or not.
      {"<a href=\"http://abs/\" src=\"rel\">x</a>", "<a href=\"http://abs/\" src=\"rel\">x</a>"},
      // Nothing relative: the markup as it came, not parsed and written anew.
      {"<a href=\"https://x/y\">x</a><P>t", "<a href=\"https://x/y\">x</a><P>t"},
      {"<a href=\"\">x</a><br/>", "<a href=\"\">x</a><br/>"},
      {"<img src='mailto:a@b'>", "<img src='mailto:a@b'>"},
      {"no markup at all", "no markup at all"},
      // Text that only looks like an attribute is parsed, and written back.
      {"<p>href=no link</p>", "<p>href=no link</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(feeds::resolveHtmlUrlsAgainstDocument(c.markup, base), c.want) << c.markup;
  EXPECT_EQ(feeds::resolveHtmlUrlsAgainstDocument("<a href=\"rel\">x</a>", ""), "<a href=\"rel\">x</a>");
}

// Markup returned as it came must hold no relative URL attribute: checked
// against the HTML parser on markup built at random from pieces that stress
// the quick scan (quotes, case, blanks, references, names inside names).
TEST(ResolveAgainstDocument, UnchangedMarkupHoldsNoRelativeLink) {
  const char* pieces[] = {"<a ",    "<img ",   "href",  "HREF", "src", "data-href", "xhref", "=",  " = ", "\"",
                          "'",      "rel",     "http:", "x:",   "1:",  "&#104;ttp:", "&amp;", ">",  "</a>", " ",
                          "\n",     "mailto:", "//h/",  "text", "<p>", "cite",      "title=\"href=", "\t"};
  const std::array<std::string_view, 12> urlAttributes = {"action", "background", "cite",    "codebase",
                                                          "data",   "href",       "poster",  "profile",
                                                          "scheme", "src",        "uri",     "usemap"};
  std::mt19937 rng(25);
  int unchanged = 0;
  for (int n = 0; n < 4000; ++n) {
    std::string markup;
    const int count = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) markup += pieces[rng() % std::size(pieces)];
    if (feeds::resolveHtmlUrlsAgainstDocument(markup, "http://h/a/") != markup) continue;
    ++unchanged;
    auto doc = html::Document::parseFragment(markup, MyHTML_TAG_BODY);
    ASSERT_TRUE(doc);
    std::vector<html::Node> stack{doc->root()};
    while (!stack.empty()) {
      html::Node node = stack.back();
      stack.pop_back();
      for (html::Node c = node.firstChild(); c; c = c.next()) stack.push_back(c);
      for (auto a = node.firstAttr(); a; a = html::Node::nextAttr(a)) {
        const html::Attribute attr = html::Node::attribute(a);
        if (std::find(urlAttributes.begin(), urlAttributes.end(), attr.key) == urlAttributes.end()) continue;
        std::string_view v = attr.value;
        while (!v.empty() && (v.front() == ' ' || v.front() == '\n' || v.front() == '\t')) v.remove_prefix(1);
        EXPECT_TRUE(v.empty() || !net::isRelativeReference(v)) << markup;
        break;  // only the first URL attribute counts
      }
    }
  }
  EXPECT_GT(unchanged, 100);
}

TEST(Urls, RelativeReferencesAndUserInfo) {
  for (const char* rel : {"/a/b", "b.html", "//host/x", "?q", "#f", "", "1a:b", "./a:b"})
    EXPECT_TRUE(net::isRelativeReference(rel)) << rel;
  for (const char* abs : {"http://h/", "mailto:a@b", "a:b/c", "urn:x"}) EXPECT_FALSE(net::isRelativeReference(abs)) << abs;

  struct Case { const char* url; const char* want; };
  for (const Case& c : {Case{"http://u:pw@h/x?a@b", "http://h/x?a@b"}, Case{"https://u@h:8080/", "https://h:8080/"},
                        Case{"http://a@b@h/", "http://h/"}, Case{"http://h/p@q", "http://h/p@q"},
                        Case{"no/authority@x", "no/authority@x"}})
    EXPECT_EQ(net::withoutUserInfo(c.url), c.want) << c.url;
}

// Links resolved against a feed's address never carry its user name and
// password; a link with a scheme is left as it is.
TEST(ResolveLinks, AgainstTheAddressWithoutItsUserInfo) {
  const std::string doc =
      "<rss><channel><item><title>a</title><link>posts/1</link><pubDate>Mon, 05 Jan 2026 00:01:00 +0000</pubDate>"
      "<description>&lt;a href=\"/x\"&gt;x&lt;/a&gt;</description></item>"
      "<item><title>b</title><link>HTTPS://other.example/./y</link><pubDate>Mon, 05 Jan 2026 00:02:00 +0000</pubDate>"
      "</item></channel></rss>";
  auto feed = feeds::parseFeed("https://user:secret@h.example/blog/feed.xml", doc, {.resolveLinks = true});
  ASSERT_TRUE(feed) << feed.error().message();
  ASSERT_EQ(feed->items.size(), 2u);
  EXPECT_EQ(feed->items[0].link, "https://h.example/blog/posts/1");
  std::string scratch;
  EXPECT_EQ(feeds::describe(feed->items[0], scratch), "<a href=\"https://h.example/x\">x</a>");
  EXPECT_EQ(feed->items[1].link, "HTTPS://other.example/./y");

  auto plain = feeds::parseFeed("https://h.example/blog/feed.xml", doc);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->items[0].link, "posts/1");
  EXPECT_EQ(feeds::describe(plain->items[0], scratch), "<a href=\"/x\">x</a>");
}

TEST(PageFeeds, AlternateFeedLinksOfTheHead) {
  const std::string page =
      "\xEF\xBB\xBF<!DOCTYPE html><html><head><base href=\"/site/\">"
      "<link rel=\"alternate stylesheet\" type=\"text/css\" href=\"alt.css\">"
      "<link rel=\"ALTERNATE\" type=\"Application/RSS+XML; charset=utf-8\" href=\" rss.xml \">"
      "<link rel=\"alternate\" type=\"application/feed+json\" href=\"feed.json\">"
      "<link rel=\"alternate\" type=\"application/json\" href=\"/wp-json/wp/v2/pages/1\">"
      "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"\">"
      "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"http://other.example/a?b=1&amp;c=2\">"
      "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"rss.xml\">"
      "</head><body><link rel=\"alternate\" type=\"application/rss+xml\" href=\"body.xml\"></body></html>";
  EXPECT_EQ(feeds::pageFeedLinks(page, "https://blog.example/2024/post.html"),
            (std::vector<std::string>{"https://blog.example/site/rss.xml", "https://blog.example/site/feed.json",
                                      "http://other.example/a?b=1&c=2"}));

  std::string many = "<html><head>";
  for (int i = 0; i < 20; ++i)
    many += "<link rel=alternate type=application/rss+xml href=f" + std::to_string(i) + ".xml>";
  EXPECT_EQ(feeds::pageFeedLinks(many, "http://h/").size(), feeds::kMaxPageFeeds);
  EXPECT_TRUE(feeds::pageFeedLinks("<html><head><title>x</title></head></html>", "http://h/").empty());
  EXPECT_TRUE(feeds::pageFeedLinks("<html><head><link rel=alternate type=application/rss+xml href=\"a\xFF\">",
                                   "http://h/")
                  .size() == 1);
}

// Two addresses of one page compare equal; addresses of different pages
// never do.
TEST(Urls, ComparableForm) {
  const struct {
    const char* url;
    const char* comparable;
  } cases[] = {
      {"http://example.org/a", "https://example.org/a"},
      {"https://example.org/a", "https://example.org/a"},
      {"HTTPS://WWW.Example.ORG/a", "https://example.org/a"},
      {"http://example.org:80/a", "https://example.org/a"},
      {"https://example.org:443/a", "https://example.org/a"},
      {"http://example.org:8080/a", "https://example.org:8080/a"},
      {"http://example.org", "https://example.org/"},
      {"http://example.org?q=1", "https://example.org/?q=1"},
      {"http://example.org/a#part", "https://example.org/a"},
      {"http://u:p@www.example.org/a", "https://u:p@example.org/a"},
      {"http://[::1]:80/a", "https://[::1]/a"},
      // What names another page stays as it is.
      {"http://example.org/A", "https://example.org/A"},
      {"http://example.org/a/", "https://example.org/a/"},
      {"http://example.org/a?Q=1", "https://example.org/a?Q=1"},
      {"http://www2.example.org/a", "https://www2.example.org/a"},
      {"http://www./a", "https://www./a"},
      // No http or https address: as it is.
      {"urn:uuid:1234", "urn:uuid:1234"},
      {"tag:example.org,2026:1", "tag:example.org,2026:1"},
      {"ftp://example.org/a", "ftp://example.org/a"},
      {"http://", "http://"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::comparableUrl(c.url), c.comparable) << c.url;
}

}  // namespace
