#include "app/html/html_dom.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Serialises a subtree in a compact form: elements as name(children),
// text as "text", others skipped. Iterative, so deep trees are fine.
std::string shape(html::Node n) {
  std::string out;
  for (html::Node c = n.firstChild(); c; c = c.next()) {
    if (c.isText()) {
      out += '"';
      out += c.text();
      out += '"';
    } else if (c.isElement()) {
      out += c.name();
      out += '(';
      out += shape(c);
      out += ')';
    }
  }
  return out;
}

TEST(HtmlDom, DocumentAlwaysHasHtmlHeadBody) {
  auto doc = html::Document::parse("<title>T</title><p>a &amp; b<br>c");
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->htmlElement().is(MyHTML_TAG_HTML));
  EXPECT_EQ(shape(doc->head()), "title(\"T\")");
  EXPECT_EQ(shape(doc->body()), "p(\"a & b\"br()\"c\")");
  EXPECT_TRUE(doc->root().isDocument());
  EXPECT_EQ(doc->body().parent(), doc->htmlElement());
}

TEST(HtmlDom, EmptyInput) {
  auto doc = html::Document::parse("");
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->body());
  EXPECT_FALSE(doc->body().firstChild());
}

TEST(HtmlDom, TreeConstructionRepairsMarkup) {
  struct Case { const char* in; const char* body; };
  const Case cases[] = {
      {"<b>1<i>2</b>3</i>", "b(\"1\"i(\"2\"))i(\"3\")"},
      {"<table>x<tr><td>1</table>", "\"x\"table(tbody(tr(td(\"1\"))))"},
      {"<pre>\nkeep\n</pre>", "pre(\"keep\n\")"},
      {"<ul><li>a<li>b</ul>", "ul(li(\"a\")li(\"b\"))"},
      {"<p>a<p>b", "p(\"a\")p(\"b\")"},
  };
  for (const auto& c : cases) {
    auto doc = html::Document::parse(c.in);
    ASSERT_TRUE(doc);
    EXPECT_EQ(shape(doc->body()), c.body) << c.in;
  }
}

// End of input inside markup, as the standard reads it: a tag cut off by
// the end is dropped, a lone "<" or "</" is text, and a named reference cut
// off decodes to its longest name that needs no semicolon.
TEST(HtmlDom, EndOfInputInsideMarkup) {
  struct Case { const char* in; const char* body; };
  const Case cases[] = {
      {"o<c", "\"o\""},
      {"<t><", "t(\"<\")"},
      {"x<b>y<", "\"x\"b(\"y<\")"},
      {"x<", "\"x<\""},
      {"x</", "\"x</\""},
      {"x</b", "\"x\""},
      {"<p>x</p><br", "p(\"x\")"},
      {"x<a href=y", "\"x\""},
      {"x<a href=\"y", "\"x\""},
      {"x<a b", "\"x\""},
      {"x<a/", "\"x\""},
      {"abc<a title=\"x>y\" cl", "\"abc\""},
      {"x<!--c", "\"x\""},
      {"&noti", "\"\xC2\xACi\""},
      {"x&notinv", "\"x\xC2\xACinv\""},
      {"x&noti<c", "\"x\xC2\xACi\""},
      {"x&AMPx", "\"x&x\""},
      {"x&amp", "\"x&\""},
      {"x&ac", "\"x&ac\""},
      {"x&#65", "\"xA\""},
      {"<textarea>a&noti", "textarea(\"a\xC2\xACi\")"},
      {"<textarea>a<b", "textarea(\"a<b\")"},
      {"<xmp>a&noti", "xmp(\"a&noti\")"},  // raw text: no references
      {"<xmp>a<b", "xmp(\"a<b\")"},
  };
  for (const auto& c : cases) {
    auto doc = html::Document::parse(c.in);
    ASSERT_TRUE(doc);
    EXPECT_EQ(shape(doc->body()), c.body) << c.in;
  }
  // The same where a reference ends a text or an attribute value inside
  // the input; in an attribute value such a reference is not decoded.
  const Case inside[] = {
      {"<p>a&noti</p>", "p(\"a\xC2\xACi\")"},
      {"x&notin<b>y</b>", "\"x\xC2\xACin\"b(\"y\")"},
      {"<textarea>&noti</textarea>z", "textarea(\"\xC2\xACi\")\"z\""},
      {"<script>a&noti</script>", ""},
  };
  for (const auto& c : inside) {
    auto doc = html::Document::parse(c.in);
    ASSERT_TRUE(doc);
    EXPECT_EQ(shape(doc->body()), c.body) << c.in;
  }
  auto attrs = html::Document::parse(
      "<a href=\"/x?a&noti\" title='&notin' id=&noti class=\"&not\" lang=\"&notify=1\">l</a>");
  ASSERT_TRUE(attrs);
  html::Node a = attrs->body().firstChild();
  EXPECT_EQ(a.attr("href").value_or(""), "/x?a&noti");
  EXPECT_EQ(a.attr("title").value_or(""), "&notin");
  EXPECT_EQ(a.attr("id").value_or(""), "&noti");
  EXPECT_EQ(a.attr("class").value_or(""), "\xC2\xAC");
  EXPECT_EQ(a.attr("lang").value_or(""), "&notify=1");
  auto script = html::Document::parse("<script>a&noti</script>");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->head().firstChild().firstChild().text(), "a&noti");
  for (const char* f : {"<p>a&noti</p><div>b<i", "&noti<p>x"}) {
    auto frag = html::Document::parseFragment(f);
    ASSERT_TRUE(frag) << f;
    EXPECT_EQ(shape(frag->root()), std::string(f)[0] == '&' ? "\"\xC2\xACi\"p(\"x\")" : "p(\"a\xC2\xACi\")div(\"b\")") << f;
  }
}

// NUL characters are dropped; the text around them stays intact.
TEST(HtmlDom, NulCharacters) {
  using namespace std::literals;
  const std::string in = "x\0\0abc\0a<p title='t\0u'>Ж\0\0Ж\0b</p>"s;
  auto doc = html::Document::parse(in);
  ASSERT_TRUE(doc);
  EXPECT_EQ(shape(doc->body()), "\"xabca\"p(\"ЖЖb\")");
  EXPECT_EQ(doc->body().firstChild().next().attr("title"), "tu");
}

// Text on both sides of an ignored tag becomes one text node (MyHTML
// merges the two texts; under ASan its overlapping copy is suppressed).
TEST(HtmlDom, TextMergedAcrossIgnoredTags) {
  const char* cases[][2] = {
      {"\f\f\f\f\f\f\f\f\f\f\fh<th>\uFFFD\uFFFDb>ro", "\"h\uFFFD\uFFFDb>ro\""},
      {"a</span>b<tr>c</td>d", "\"abcd\""},
      {"<table>x<tr>y<td>1</table>", "\"xy\"table(tbody(tr(td(\"1\"))))"},
  };
  for (const auto& c : cases) {
    auto doc = html::Document::parse(c[0]);
    ASSERT_TRUE(doc);
    EXPECT_EQ(shape(doc->body()), c[1]) << c[0];
  }
}

// Many texts separated by ignored tags still make one text node each, and
// the tree takes memory in proportion to the input: joining them by copying
// the text so far at every piece took 1.7 GB for 800 KB of input.
TEST(HtmlDom, TextAcrossManyIgnoredTagsIsLinear) {
  const int kN = 50000;
  struct Row {
    const char* piece;
    const char* before;  // markup that opens the place of the text
    const char* after;
    const char* shapePrefix;  // of the body; nullptr: memory only
  } rows[] = {
      {"x</span>", "", "", "\"x"},
      {"x<td>", "", "", "\"x"},
      {"x</i>", "<table><tr><td>", "</table>", "table(tbody(tr(td(\"x"},
      {"x</em>", "<b>", "", "b(\"x"},
      {"x</span>", "<svg>", "", "svg(\"x"},
      {"x</span>", "<select>", "", "select(\"x"},
      {"x</span>", "<table>", "", "\"x"},  // moved before the table
      {" </span>", "<table>", "x", "\"x\"table(\" "},  // blanks stay in it
      {"x</span>", "<template>", "", nullptr},  // in the head
      {" </span>", "<frameset>", "", nullptr},  // no body
  };
  for (const auto& r : rows) {
    std::string in = r.before;
    for (int i = 0; i < kN; ++i) in += r.piece;
    in += r.after;
    const std::size_t before = mallinfo2().uordblks;
    auto doc = html::Document::parse(in);
    ASSERT_TRUE(doc) << r.piece;
    const std::size_t used = mallinfo2().uordblks - before;
    EXPECT_LT(used, 128 * in.size()) << r.before << r.piece;
    if (r.shapePrefix == nullptr) continue;
    std::string got = shape(doc->body());
    const char fill = r.piece[0];
    std::string want = r.shapePrefix + std::string(kN - 1, fill) + '"';
    EXPECT_TRUE(got.starts_with(want)) << r.before << r.piece << ": " << got.size() << " " << got.substr(got.size() - 40);
  }
}

TEST(HtmlDom, Attributes) {
  auto doc = html::Document::parse("<a HREF=' x&lt;y ' title=t data-e>z</a>");
  ASSERT_TRUE(doc);
  html::Node a = doc->body().firstChild();
  ASSERT_TRUE(a.is(MyHTML_TAG_A));
  EXPECT_EQ(a.attr("href"), " x<y ");
  EXPECT_EQ(a.attr("data-e"), "");
  EXPECT_EQ(a.attr("alt"), std::nullopt);
  std::vector<std::string> keys;
  for (auto* at = a.firstAttr(); at; at = html::Node::nextAttr(at))
    keys.emplace_back(html::Node::attribute(at).key);
  EXPECT_EQ(keys, (std::vector<std::string>{"href", "title", "data-e"}));
}

TEST(HtmlDom, Fragment) {
  auto doc = html::Document::parseFragment("<p>a<b>b</b> <!-- c --> t");
  ASSERT_TRUE(doc);
  EXPECT_EQ(shape(doc->root()), "p(\"a\"b(\"b\")\" \"\" t\")");
  // Fragments in a table-row context keep their cells.
  auto row = html::Document::parseFragment("<td>1<td>2", MyHTML_TAG_TR);
  ASSERT_TRUE(row);
  EXPECT_EQ(shape(row->root()), "td(\"1\")td(\"2\")");
}

TEST(HtmlDom, ForeignContentNamespace) {
  auto doc = html::Document::parse("<svg><title>s</title></svg><math><mi>x</mi></math>");
  ASSERT_TRUE(doc);
  html::Node svg = doc->body().firstChild();
  EXPECT_EQ(svg.name(), "svg");
  EXPECT_EQ(svg.ns(), MyHTML_NAMESPACE_SVG);
  EXPECT_FALSE(svg.firstChild().is(MyHTML_TAG_TITLE));  // svg title, not html title
  EXPECT_EQ(svg.next().ns(), MyHTML_NAMESPACE_MATHML);
}

// Deep nesting is capped: the tree stops growing at kMaxDepth open elements
// and the parse stays fast (the uncapped algorithm is quadratic here).
TEST(HtmlDom, DepthIsCapped) {
  const int kN = 100000;
  for (const char* open : {"<div>", "<b>", "<svg>", "<table><tr><td>", "<span id=1>"}) {
    std::string in;
    for (int i = 0; i < kN; ++i) in += open;
    in += "deep";
    auto doc = html::Document::parse(in);
    ASSERT_TRUE(doc) << open;
    std::size_t depth = 0, maxDepth = 0;
    bool sawText = false;
    // Iterative pre-order walk.
    html::Node n = doc->document();
    while (n) {
      if (n.isText() && n.text() == "deep") sawText = true;
      if (html::Node c = n.firstChild()) { n = c; ++depth; maxDepth = std::max(maxDepth, depth); continue; }
      while (n && !n.next()) { n = n.parent(); --depth; }
      if (n) n = n.next();
    }
    EXPECT_TRUE(sawText) << open;
    EXPECT_LE(maxDepth, 2 * html::kMaxDepth) << open;
    EXPECT_GE(maxDepth, html::kMaxDepth / 2) << open;
  }
}

TEST(HtmlDom, ManyThreadsParseAtOnce) {
  std::vector<std::thread> ts;
  std::vector<std::string> got(8);
  std::vector<html::Document> handed;
  std::mutex mu;
  for (int t = 0; t < 8; ++t)
    ts.emplace_back([t, &got, &handed, &mu] {
      for (int i = 0; i < 200; ++i) {
        auto doc = html::Document::parse("<ul><li>" + std::to_string(t) + "<li>x</ul>");
        ASSERT_TRUE(doc);
        got[t] = shape(doc->body());
        if (i == 0) {
          std::lock_guard<std::mutex> l(mu);
          handed.push_back(std::move(*doc));  // destroyed on the main thread later
        }
      }
    });
  for (auto& th : ts) th.join();
  for (int t = 0; t < 8; ++t)
    EXPECT_EQ(got[t], "ul(li(\"" + std::to_string(t) + "\")li(\"x\"))");
  ASSERT_EQ(handed.size(), 8u);
  EXPECT_EQ(shape(handed[0].body()).substr(0, 3), "ul(");
}

}  // namespace
