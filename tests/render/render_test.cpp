/*
 * Tests for renderHtml, which turns HTML into plain text, and for cleanUp. Most tests pass markup
 * through the shared runCases driver under one Options value and compare the whole output string.
 * Options change the layout, the wrap width, table drawing, link addresses and text-only output.
 * The helpers rep and kFamily build long, repeated or multi-code-point inputs. The later tests
 * check limits instead of exact text: nesting depth, output size, long input handled in pieces,
 * valid UTF-8, and equal results across threads.
 */
#include "app/render/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.h"

namespace render {
namespace {

// One table-driven check: name only labels failure messages, html is the input, and text is the
// complete expected output, including every line feed and blank.
struct Case {
  const char* name;
  std::string html;
  std::string text;
};

// The result converts to bool and, on failure, offers error().message(). A failed render stops the
// whole call, because ASSERT returns from runCases and skips the remaining cases. A mismatch only
// records an EXPECT failure, so later cases still run.
void runCases(const std::vector<Case>& cases, const Options& opts = {}) {
  for (const auto& c : cases) {
    auto r = renderHtml(c.html, opts);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    // The comparison covers the whole string, so a stray trailing blank or line feed fails the
    // case; the input is printed after the name to show which markup produced it.
    EXPECT_EQ(*r, c.text) << c.name << "\n--- html:\n" << c.html;
  }
}

// A family emoji: man, zero-width joiner, woman, zero-width joiner, girl.
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";

// Appends s to itself n times, so rep("ab", 3) gives "ababab"; zero or negative n leaves the
// result empty.
std::string rep(const std::string& s, int n) {
  std::string r;
  for (int k = 0; k < n; ++k) r += s;
  return r;
}

// End-to-end samples of the default layout: emphasis marks, list bullets, link addresses in
// brackets, heading rules and a drawn table.
TEST(Render, WorkedExamples) {
  // In the table the header cells come out in capitals and centred, and 12 and 3.5 are aligned
  // right. The first column's inner width is 30, so the 33-character cell "Long description of the
  // item here" breaks at its last blank that fits and leaves "here" on a row of its own. The h1
  // rule has as many asterisks as "Big news" has characters, 8.
  runCases({
      {"paragraphs, bold, list, link",
       "<p>Hello, <b>world</b>!</p><ul><li>One</li><li>Two</li></ul>"
       "<p>See <a href=\"/news/1\">this page</a>.</p>",
       "Hello, *world* !\n\n* One\n* Two\n\nSee this page ( /news/1 )."},
      {"h1", "<h1>Big news</h1>", "********\nBig news\n********"},
      {"h1 between text", "a<h1>Big news</h1>b", "a\n\n********\nBig news\n********\n\nb"},
      {"h3", "<h3>Small</h3>", "Small\n-----"},
      {"block quote at the start", "<blockquote>Quoted text</blockquote>", "> \n> Quoted text"},
      {"table",
       "Before<table><tr><th>Name</th><th>Qty</th></tr><tr><td>apple_pie</td><td>12</td></tr>"
       "<tr><td>Long description of the item here</td><td>3.5</td></tr></table>After",
       "Before\n\n"
       "+--------------------------------+-----+\n"
       "|              NAME              | QTY |\n"
       "+--------------------------------+-----+\n"
       "| apple_pie                      |  12 |\n"
       "| Long description of the item   | 3.5 |\n"
       "| here                           |     |\n"
       "+--------------------------------+-----+\n\nAfter"},
  });
}

// Whitespace, entities, byte-order marks, bad bytes and dropped content in the default layout; the
// output is trimmed at both ends, which is why inputs holding only whitespace, a script or a style
// give an empty string.
TEST(Render, TextAndSpacing) {
  // "three br give one empty line" shows that consecutive line breaks are capped at one empty
  // line. A comma after an element gets a blank before it while a full stop does not, and a
  // table's stray text is written before the drawing.
  runCases({
      {"empty", "", ""},
      {"whitespace only", " \n\t ", ""},
      {"script only", "<script>var a = 1;</script>", ""},
      {"style only", "<style>p { color: red }</style>", ""},
      {"head is dropped", "<title>T</title><meta charset=utf-8>Body", "Body"},
      {"punctuation after an element gets a blank", "Hello <b>world</b>, text",
       "Hello *world* , text"},
      {"a full stop does not", "Hello <b>world</b>. text", "Hello *world*. text"},
      {"runs of whitespace collapse", "a \t\r\n b<span>\n c </span> d", "a b c d"},
      {"inline elements join words with one blank", "a<span>b</span><em>c</em>d", "a b c d"},
      {"character references", "&lt;b&gt; &amp; caf&eacute; &#x41;&#66;", "<b> & café AB"},
      {"no-break space is kept inside, trimmed at the ends", "&nbsp;a&nbsp;b&nbsp;",
       "a\u00A0b"},
      {"paragraphs", "<p>x</p><p>y</p>", "x\n\ny"},
      {"three br give one empty line", "a<br><br><br>b", "a\n\nb"},
      {"br", "a<br>b", "a\nb"},
      {"byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBFText", "Text"},
      {"invalid UTF-8 becomes U+FFFD", "a\xFF" "b", "a\uFFFDb"},
      {"NUL characters are dropped", std::string("x\0\0abc\0a\0\0\x82\0>", 14), "xabca\uFFFD>"},
      {"comments are skipped", "a<!-- c -->b", "a b"},
      {"stray text in a table moves before it", "<table>x<tr><td>1</td></tr></table>",
       "x\n\n+---+\n| 1 |\n+---+"},
  });
}

// How each element kind comes out in the default layout, including links, images, lists,
// divisions, pre, and input cut off mid-markup.
TEST(Render, Elements) {
  // In these cases a heading rule matches its first line's character count: 12 dashes for "Title (
  // /x )" and one asterisk for "a" over "bb". An empty href drops the brackets, but an href of
  // blanks keeps them empty. Nested list items are set apart by empty lines instead of
  // indentation.
  runCases({
      {"strong", "<strong>x</strong>y", "*x* y"},
      {"bold starts without a blank", "<b> spaced </b>", "*spaced*"},
      {"empty bold", "a<b></b>c", "a ** c"},
      {"bold is rendered in a fresh context", "<pre><b>a   b</b></pre>", "*a b*"},
      {"h2", "<h2>Sub</h2>", "---\nSub\n---"},
      {"heading with a link", "<h2><a href=/x>Title</a></h2>",
       "------------\nTitle ( /x )\n------------"},
      {"heading of two lines", "<h1>a<br>bb</h1>", "*\na\nbb\n*"},
      {"h4 has no rule", "<h4>x</h4>y", "x y"},
      {"link text equal to its address", "<a href=\"http://x.y/\">http://x.y/</a>",
       "http://x.y/ ( http://x.y/ )"},
      {"mailto", "<a href=\"mailto:ann@example.org\">Ann</a>", "Ann ( ann@example.org )"},
      {"MAILTO stays", "<a href=\"MAILTO:ann@example.org\">Ann</a>",
       "Ann ( MAILTO:ann@example.org )"},
      {"href of blanks", "<a href=\"   \">e</a>", "e (  )"},
      {"href trimmed", "<a href=\" /x \">e</a>", "e ( /x )"},
      {"empty href", "<a href=\"\">e</a>", "e"},
      {"no href", "<a name=x>e</a>", "e"},
      {"image in a link gives its alt", "<a href=u><img alt=\"Logo\" src=l.png></a>",
       "Logo ( u )"},
      {"image without alt in a link", "<a href=u><img src=l.png></a>", "( u )"},
      {"image beside other content in a link", "<a href=u> <img alt=A></a>", "( u )"},
      {"image outside links", "<img alt=x src=y>text", "text"},
      {"ordered list after text", "Intro<ol><li>A</li><li>B</li></ol>", "Intro * A\n* B"},
      {"nested lists are not indented",
       "<ul><li>Alpha<ul><li>Beta</li></ul></li><li>Gamma</li></ul>",
       "* Alpha\n\n* Beta\n\n* Gamma"},
      {"li outside a list", "<li>a</li><li>b</li>", "* a\n* b"},
      {"divisions", "<div>a</div><div>b</div>", "a\nb"},
      {"nested divisions", "<div>two<div>three</div>four</div>five", "two\nthree\nfour five"},
      {"division after text", "a<div>b</div>c", "a\nb\nc"},
      {"pre keeps blanks and line feeds, but loses one blank after each line feed",
       "a<pre>  x\n  y\n\n\n z</pre>", "a  x\n y\n\nz"},
      {"pre drops its first line feed", "<pre>\nx</pre>", "x"},
      {"svg links follow the link rule", "<svg><a href=q>t</a></svg>", "t ( q )"},
      {"noscript content is rendered", "<noscript><p>Enable scripts</p></noscript>",
       "Enable scripts"},
      {"template content is rendered", "x<template>inside</template>after", "x inside after"},
      {"a cell outside any row is written in place", "a<template><td>x</td></template>y",
       "a x y"},
      {"hr and unknown elements", "a<hr>b<my-tag>c</my-tag>", "a b c"},
      // Descriptions cut off inside markup.
      {"a tag cut off by the end is dropped", "o<c", "o"},
      {"a final < is text", "<t><", "<"},
      {"a reference cut off decodes to its longest name", "&noti", "\xC2\xACi"},
  });
}

// Faults of the parser wrapper, each with its smallest input.
TEST(Render, ParserFaults) {
  // Each case pins the output for one input. The "&notit;x" case shows that with no longer
  // matching name, the short name decodes and the rest stays text. In the two adoption cases,
  // eight divisions put U before its copied link's address, while seven leave a bare "( Q )"
  // before U.
  runCases({
      // A name that extends one valid without semicolon is read whole.
      {"&notin;", "&notin;", "\u2209"},
      {"&copysr;", "&copysr;", "\u2117"},
      {"&ltimes;", "&ltimes;", "\u22C9"},
      {"&parallel; and &timesb;", "&parallel; &timesb;", "\u2225 \u22A0"},
      {"in an image's alt", "<a href=u><img alt=\"a&notin;b\"></a>", "a\u2209b ( u )"},
      {"in an address", "<a href=\"x&notin;y\">t</a>", "t ( x\u2209y )"},
      {"no longer name: the short one", "&notit;x", "\u00ACit;x"},
      {"in an address, no longer name: kept", "<a href=\"&notit;\">t</a>", "t ( &notit; )"},
      {"at the end, the short one", "x &notin", "x \u00ACin"},
      // "</>" is dropped in text, kept where it is no tag.
      {"</> in text", "a</>b", "ab"},
      {"</> in an attribute", "<a href=\"a</>b\">t</a>", "t ( a</>b )"},
      {"</> in a textarea", "<textarea>a</>b</textarea>", "a</>b"},
      {"</> in a comment", "<!-- </> -->z", "z"},
      {"</> before a cut-off tag", "a</>b<di", "ab"},
      // At most three equal formatting elements are reopened.
      {"four b", "<b><i><b><b><b></b></b></b></b>p", "******** p"},
      {"four b with u", "<b><b><u><b><b></b></b></b>x</b>n", "******* x* n"},
      {"... and in a table", "<table><b><i><b><b><b></b></b></b></b>p", "******** p\n\n+\n+"},
      // Plaintext content is text as it stands.
      {"plaintext keeps references", "<plaintext>x &ampx &amp; y", "x &ampx &amp; y"},
      {"plaintext keeps </> and tags", "a<plaintext>x</>y</plaintext><b>", "a x</>y</plaintext><b>"},
      // An a start tag while an a is open, after the adoption agency's
      // eight rounds: the new a goes inside the copy left open.
      {"a after eight divisions", "<a href=Q>" + rep("<div>", 8) + "<a>U", rep("( Q )\n", 8) + "U ( Q )"},
      {"a after seven divisions", "<a href=Q>" + rep("<div>", 7) + "<a>U", rep("( Q )\n", 7) + "( Q ) U"},
      // One width rule for a text: the cell is as wide as its one line.
      {"conjunct beside an emoji in a cell", "<table><td>\u0915\u094D\u0937 \U0001F44D\U0001F3FD</td></table>",
       "+------+\n| \u0915\u094D\u0937 \U0001F44D\U0001F3FD |\n+------+"},
      {"an end tag of a formatting element no longer listed",
       "<font><b><template><td></template></font><table>", "**\n\n+\n+"},
  });
}

// A text inside a quote is broken as a whole, its line feeds counted like
// blanks; a drawn table keeps its lines (TableInsideQuote).
TEST(Render, QuotedTextBrokenAsAWhole) {
  // ys is 36 copies of "y ", 72 characters; the expected line drops its final blank, giving 71
  // characters that fit one quoted line, so only the pre's own line feeds split the quote.
  std::string ys;
  for (int k = 0; k < 36; ++k) ys += "y ";
  runCases({
      {"pre in a quote", "<blockquote><pre>x\n" + ys + "z</pre></blockquote>",
       "> \n> x\n> " + ys.substr(0, ys.size() - 1) + "\n> z"},
      {"short pre in a quote", "<blockquote><pre>a\nb</pre></blockquote>", "> \n> a\n> b"},
  });
}

// Each decision of the tidy layout and of wrapping, on its smallest input.
TEST(Render, TidyLayout) {
  // Same renderer with the tidy layout: no blank is forced before punctuation, lists are numbered,
  // and quotes lose their empty opening and closing lines.
  Options o;
  // The wrap width is left at its default here, yet the 79-column table is still drawn while the
  // 80-column one becomes "Name: value" lines. The two cells of the last row join as "two lines".
  o.layout = Layout::kTidy;
  runCases(
      {
          {"punctuation after an element", "<i>Klein</i>: One, <b>msged</b>, jamnntpd", "Klein: One, *msged*, jamnntpd"},
          {"a blank in the markup stays", "<i>Klein</i> : One", "Klein : One"},
          {"closing brackets and quotes", "(<a href=u>x</a>) <b>y</b>'s", "(x ( u )) *y*'s"},
          {"no empty quote lines where a quote opens or closes", "a<blockquote>q</blockquote>b", "a\n\n> q\n\nb"},
          {"one empty quote line between paragraphs", "<blockquote><p>x</p><p>y</p></blockquote>",
           "> x\n> \n> y"},
          {"nested quotes", "<blockquote>a<blockquote>b</blockquote>c</blockquote>", "> a\n>> b\n> \n> c"},
          {"pre keeps its leading blanks", "<p>a</p><pre>  b\n    c</pre>", "a\n\n  b\n    c"},
          {"ordered lists numbered", "<ol><li>x</li><li>y</li></ol>", "1. x\n2. y"},
          {"from start", "Intro<ol start=\"9\"><li>x</li><li>y</li></ol>", "Intro\n\n9. x\n10. y"},
          {"unordered lists keep their marker", "<ul><li>x</li></ul>", "* x"},
          {"nested ul inside ol", "<ol><li>x<ul><li>y</li></ul></li><li>z</li></ol>", "1. x\n\n* y\n\n2. z"},
          {"h4 set apart", "a<h4>T</h4>b", "a\n\nT\n\nb"},
          {"a table of 79 columns is drawn",
           "<table><tr><td>" + std::string(75, 'x') + "</td></tr></table>",
           "+" + std::string(77, '-') + "+\n| " + std::string(75, 'x') + " |\n+" + std::string(77, '-') + "+"},
          {"a wider one is a list",
           "<table><tr><th>Name</th><th>Text</th></tr><tr><td>a</td><td>" + std::string(76, 'x') +
               "</td></tr><tr><td>b</td><td>two<p>lines</p></td></tr></table>",
           "Name: a\nText: " + std::string(76, 'x') + "\n\nName: b\nText: two lines"},
      },
      o);
}

// Greedy wrapping at width 20 in the classic layout, applied to paragraphs, list items, quotes,
// links and tables.
TEST(Render, Wrapping) {
  Options o;
  // "one two three four" is 18 characters, and adding " five" would make 23, over 20, so five
  // starts the second line.
  o.wrap = 20;
  // At 30 characters the word is wider than the wrap width, so it takes a line of its own instead
  // of being split.
  const std::string longWord(30, 'w');
  runCases(
      {
          {"a paragraph", "<p>one two three four five six seven</p>", "one two three four\nfive six seven"},
          {"a word longer than the width stays whole", "a " + longWord + " b", "a\n" + longWord + "\nb"},
          {"list items hang", "<ul><li>one two three four five six</li></ul>", "* one two three four\n  five six"},
          {"quotes keep their prefix", "<blockquote>one two three four five six</blockquote>",
           "> \n> one two three four\n> five six"},
          {"pre is not wrapped", "<pre>one two three four five six</pre>", "one two three four five six"},
          {"a link's address stays in its brackets", "<a href=http://h/x>one two three</a>",
           "one two three\n( http://h/x )"},
          {"a table wider than the width is a list", "<table><tr><td>one two three four five</td></tr></table>",
           "one two three four\nfive"},
      },
      o);
}

// The tidy layout and wrapping on real-looking articles: the same input in
// tidy with wrap 79, tidy alone, and classic with wrap 40.
TEST(Render, TidyAndWrapOnArticles) {
  // One input with its expected output under three option sets, so one description shows how
  // layout and wrap interact.
  struct Row {
    const char* name;
    const char* html;
    const char* tidy79;
    const char* tidy;
    const char* classic40;
  };
  // The expected texts show the classic layout keeps a blank before a comma or colon after an
  // element ("*12.5 million* ,"). It also writes many empty "> " lines around quoted paragraphs
  // and drops one blank after each pre line feed, while tidy keeps them. In classic, the wide
  // table becomes "Name: value" lines at both widths.
  const Row rows[] = {
      {"news article",
       R"(<p><strong>BERLIN</strong> &ndash; The city council on Tuesday approved the <a href="https://example.org/budget/2024">revised budget</a> for the coming year, after a debate that lasted well into the night (see <em>our report</em>).</p><p>Members argued over road repairs, library hours and the new bus line; the mayor called the result &bdquo;a good compromise&ldquo;.</p><h4>What changes</h4><ul><li>Road repairs: <b>12.5 million</b>, two million more than last year, spread over the districts that asked first</li><li>Libraries open on Sundays</li></ul><p>Read more: <a href="https://example.org/news/1">full story</a>.</p>)",
       R"(*BERLIN* – The city council on Tuesday approved the revised budget
( https://example.org/budget/2024 ) for the coming year, after a debate that
lasted well into the night (see our report).

Members argued over road repairs, library hours and the new bus line; the mayor
called the result „a good compromise“.

What changes

* Road repairs: *12.5 million*, two million more than last year, spread over
  the districts that asked first
* Libraries open on Sundays

Read more: full story ( https://example.org/news/1 ).)",
       R"(*BERLIN* – The city council on Tuesday approved the revised budget ( https://example.org/budget/2024 ) for the coming year, after a debate that lasted well into the night (see our report).

Members argued over road repairs, library hours and the new bus line; the mayor called the result „a good compromise“.

What changes

* Road repairs: *12.5 million*, two million more than last year, spread over the districts that asked first
* Libraries open on Sundays

Read more: full story ( https://example.org/news/1 ).)",
       R"(*BERLIN* – The city council on Tuesday
approved the revised budget
( https://example.org/budget/2024 ) for
the coming year, after a debate that
lasted well into the night (see our
report ).

Members argued over road repairs,
library hours and the new bus line; the
mayor called the result „a good
compromise“.

What changes

* Road repairs: *12.5 million* , two
  million more than last year, spread
  over the districts that asked first
* Libraries open on Sundays

Read more: full story
( https://example.org/news/1 ).)"},
      {"blog post with quotes and code",
       R"(<p>Yesterday I set up <a href="https://example.org/msged">msged</a>, jamnntpd and <i>Klein</i>: all three run on one small box.</p>
<blockquote><p>Has anyone got jamnntpd to serve a JAM base that another program writes at the same time, without locking trouble?</p><blockquote><p>Yes, with the lock file option.</p></blockquote><p>Thanks!</p></blockquote>
<p>My configuration:</p>
<pre>[server]
    port = 119
        base = /var/spool/jam</pre>
<ol start="2"><li>Start it.</li><li>Check the log.</li></ol>
)",
       R"(Yesterday I set up msged ( https://example.org/msged ), jamnntpd and Klein: all
three run on one small box.

> Has anyone got jamnntpd to serve a JAM base that another program writes at
> the same time, without locking trouble?
> 
>> Yes, with the lock file option.
> 
> Thanks!

My configuration:

[server]
    port = 119
        base = /var/spool/jam

2. Start it.
3. Check the log.)",
       R"(Yesterday I set up msged ( https://example.org/msged ), jamnntpd and Klein: all three run on one small box.

> Has anyone got jamnntpd to serve a JAM base that another program writes at
> the same time, without locking trouble?
> 
>> Yes, with the lock file option.
> 
> Thanks!

My configuration:

[server]
    port = 119
        base = /var/spool/jam

2. Start it.
3. Check the log.)",
       R"(Yesterday I set up msged
( https://example.org/msged ) , jamnntpd
and Klein : all three run on one small
box.

> 
> 
> 
> Has anyone got jamnntpd to serve a JAM
> base that another program writes at
> the same time, without locking
> trouble?
> 
> 
>> 
>> 
>> Yes, with the lock file option.
>> 
>> 
> 
> 
> 
> Thanks!
> 
> 

My configuration:

[server]
   port = 119
       base = /var/spool/jam * Start it.
* Check the log.)"},
      {"release note with a wide table",
       R"(<h2>Release 2.4</h2><p>This release brings faster tossing.</p><table><thead><tr><th>Component</th><th>Old behaviour</th><th>New behaviour</th><th>Notes</th></tr></thead><tbody><tr><td>tosser</td><td>Reads every packet twice before it writes the message base</td><td>Reads each packet once and writes as it goes</td><td>About twice as fast on large inbounds</td></tr><tr><td>nodelist</td><td>Compiled at every start</td><td>Compiled when it changes</td><td>-</td></tr></tbody></table><p>Thanks to <b>all</b>, especially <b>Klein</b>: the tester.</p>)",
       R"(-----------
Release 2.4
-----------

This release brings faster tossing.

Component: tosser
Old behaviour: Reads every packet twice before it writes the message base
New behaviour: Reads each packet once and writes as it goes
Notes: About twice as fast on large inbounds

Component: nodelist
Old behaviour: Compiled at every start
New behaviour: Compiled when it changes
Notes: -

Thanks to *all*, especially *Klein*: the tester.)",
       R"(-----------
Release 2.4
-----------

This release brings faster tossing.

Component: tosser
Old behaviour: Reads every packet twice before it writes the message base
New behaviour: Reads each packet once and writes as it goes
Notes: About twice as fast on large inbounds

Component: nodelist
Old behaviour: Compiled at every start
New behaviour: Compiled when it changes
Notes: -

Thanks to *all*, especially *Klein*: the tester.)",
       R"(-----------
Release 2.4
-----------

This release brings faster tossing.

Component: tosser
Old behaviour: Reads every packet twice
before it writes the message base
New behaviour: Reads each packet once
and writes as it goes
Notes: About twice as fast on large
inbounds

Component: nodelist
Old behaviour: Compiled at every start
New behaviour: Compiled when it changes
Notes: -

Thanks to *all* , especially *Klein* :
the tester.)"},
  };
  // Fresh Options are built for each row, so no setting carries over from one render to the next.
  for (const Row& r : rows) {
    Options tidy79;
    tidy79.layout = Layout::kTidy;
    tidy79.wrap = 79;
    // Tidy without a wrap width leaves each paragraph on one line, but its quoted lines are still
    // broken, because quotes break regardless of wrap.
    Options tidy;
    tidy.layout = Layout::kTidy;
    // Only the wrap is set here, so the layout stays classic; at width 40 the link address moves
    // to its own line when it no longer fits.
    Options classic40;
    classic40.wrap = 40;
    EXPECT_EQ(*renderHtml(r.html, tidy79), r.tidy79) << r.name << " (tidy, wrap 79)";
    EXPECT_EQ(*renderHtml(r.html, tidy), r.tidy) << r.name << " (tidy)";
    EXPECT_EQ(*renderHtml(r.html, classic40), r.classic40) << r.name << " (classic, wrap 40)";
  }
}

// Quote prefixes, nesting markers, and line breaking at the quote's fixed line length, counted in
// code points.
TEST(Render, BlockQuotes) {
  // A nine-letter word, so each word plus its blank takes ten characters and the break points are
  // easy to count.
  const std::string w = "abcdefghi";
  // A quoted line holds at most 74 characters after the prefix. 66 a's, a blank, the
  // five-code-point emoji, a blank and b make 74 and fit, while a 67th a makes 75 and moves b
  // down. For w, seven words take 69 characters and eight would take 79, so lines break after
  // seven.
  runCases({
      {"nested", "<blockquote>outer<blockquote>inner</blockquote>more</blockquote>",
       "> \n> outer\n>> inner\n> \n> more"},
      {"after text", "x<blockquote>q</blockquote>y", "x\n> \n> q\n\ny"},
      {"broken at the last blank that fits", "<blockquote>" + rep(w + " ", 9) + w +
           "</blockquote>",
       "> \n> " + rep(w + " ", 6) + w + "\n> " + rep(w + " ", 2) + w},
      {"a long word is not split", "<blockquote>" + std::string(80, 'x') + " y</blockquote>",
       "> \n> " + std::string(80, 'x') + "\n> y"},
      {"a full line ends before the next text", "<blockquote>" + std::string(80, 'x') +
           "<b>y</b></blockquote>",
       "> \n> " + std::string(80, 'x') + "\n> *y*"},
      {"paragraphs inside", "<blockquote><p>a</p><p>b</p></blockquote>",
       "> \n> \n> \n> a\n> \n> \n> \n> b\n> \n>"},
      // A line of 74 characters or more gets a lone line feed before the
      // next text, also when that text is a line feed.
      {"a full line, then a line break", "<blockquote>" + std::string(74, 'a') + "<br>after</blockquote>",
       "> \n> " + std::string(74, 'a') + "\n> \n> after"},
      {"a full line before the quote", std::string(74, 'a') + "<blockquote>r</blockquote>",
       std::string(74, 'a') + "\n> \n> \n> r"},
      {"one line short of full, then a line break", "<blockquote>" + std::string(73, 'a') + "<br>x</blockquote>",
       "> \n> " + std::string(73, 'a') + "\n> x"},
      // Positions count characters (code points): the family emoji is five.
      {"an emoji of five code points fits", "<blockquote>" + std::string(66, 'a') + " " + kFamily + " b</blockquote>",
       "> \n> " + std::string(66, 'a') + " " + kFamily + " b"},
      {"and is five too many", "<blockquote>" + std::string(67, 'a') + " " + kFamily + " b</blockquote>",
       "> \n> " + std::string(67, 'a') + " " + kFamily + "\n> b"},
  });
}

// Blank runs and line lengths are found a word (eight bytes) at a time:
// runs at every offset within a word, and lines of multi-byte characters
// whose byte count is far beyond their character count.
TEST(Render, RunsAndLineLengthsAtEveryOffset) {
  // Collects the cases first and runs them in one call; a render error in any of them stops the
  // rest.
  std::vector<Case> cases;
  // k from 0 to 17 puts each blank run at every offset within three consecutive eight-byte words.
  for (int k = 0; k < 18; ++k) {
    for (const char* run : {"  ", "\t", "\r\n", " \n ", " "}) {
      const std::string a(static_cast<std::size_t>(k), 'a');
      // With k at 0 the run leads the paragraph and is trimmed, so the expected text starts at b;
      // the trailing run is trimmed too.
      cases.push_back({"run after k bytes", "<p>" + a + run + "b c" + run + "</p>", (k ? a + " " : "") + "b c"});
    }
  }
  // A line of 73 characters or more (74 with the blank that joins the
  // quote's line feed) gets a lone line feed before the quote.
  for (const std::string ch : {"\u044F", "\u65E5", "\U0001F600"}) {
    // In UTF-8 these characters take two, three and four bytes, so 72 of them span 144 to 288
    // bytes. The quote decision must count characters, not bytes.
    cases.push_back({"72 characters", rep(ch, 72) + "<blockquote>r</blockquote>", rep(ch, 72) + "\n> \n> r"});
    // One character more crosses the limit and adds the extra empty "> " line before the quoted r.
    cases.push_back({"73 characters", rep(ch, 73) + "<blockquote>r</blockquote>", rep(ch, 73) + "\n> \n> \n> r"});
    // Only the characters after the last line feed count toward the line, so the leading x and br
    // do not push 72 characters over.
    cases.push_back({"72 after a line feed", "x<br>" + rep(ch, 72) + "<blockquote>r</blockquote>",
                     "x\n" + rep(ch, 72) + "\n> \n> r"});
  }
  runCases(cases);
}

// A table drawn inside a quote keeps its lines, each with the prefix, even
// when the drawing is longer than a quoted line.
TEST(Render, TableInsideQuote) {
  // Rendered with default Options; four two-cell rows give a drawing of six lines inside one
  // quote.
  auto r = renderHtml(
      "<blockquote><table><tr><td>aaa</td><td>bbb</td></tr><tr><td>ccc</td><td>ddd</td></tr>"
      "<tr><td>eee</td><td>fff</td></tr><tr><td>ggg</td><td>hhh</td></tr></table></blockquote>");
  ASSERT_TRUE(r);
  // The last entry joins the final row to the bottom border, since the border string alone would
  // also match the top one.
  const char* lines[] = {"> +-----+-----+\n", "> | aaa | bbb |\n", "> | ccc | ddd |\n",
                         "> | eee | fff |\n", "> | ggg | hhh |\n> +-----+-----+\n"};
  // Each search starts just past the previous match, so the fragments must appear in this order,
  // though other text may lie between them.
  std::size_t pos = 0;
  for (const char* l : lines) {
    std::size_t at = r->find(l, pos);
    ASSERT_NE(at, std::string::npos) << l << "in:\n" << *r;
    pos = at + 1;
  }
}

// Table drawing in the default layout: captions, header and footer rows, nested drawings, wide
// characters, and places where cells run on instead.
TEST(Render, Tables) {
  // An empty table still draws its two border corners as "+\n+". Inside bold or a heading the
  // cells run on with blanks. A th in a body row is lifted into a header row above the rule. The
  // family emoji cell gets two padding blanks against "abc", since the drawer counts it two
  // columns wide.
  runCases({
      {"empty table", "<table></table>", "+\n+"},
      {"caption", "<table><caption>Cap</caption><tr><td>a</td></tr></table>",
       "Cap +---+\n| a |\n+---+"},
      {"inside bold the cells run on", "<b><table><tr><td>x</td><td>y</td></tr></table></b>",
       "*\n\nx y\n\n*"},
      {"inside a heading", "<h3><table><tr><td>a</td><td>b</td></tr></table></h3>", "a b\n\n--"},
      {"a cell of two paragraphs", "<table><tr><td><p>one</p> <p>two</p></td></tr></table>",
       "+-----+\n| one |\n|     |\n| two |\n+-----+"},
      {"th in a body row is a header cell", "<table><tr><td>a</td><th>H</th></tr></table>",
       "+---+\n| H |\n+---+\n| a |\n+---+"},
      {"footer",
       "<table><tr><td>apple</td><td>1</td></tr>"
       "<tfoot><tr><td>Total</td><td>1</td></tr></tfoot></table>",
       "+-------+---+\n| apple | 1 |\n+-------+---+\n| TOTAL | 1 |\n+-------+---+"},
      {"nested table",
       "<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>",
       "+-------+\n| +---+ |\n| | x | |\n| +---+ |\n+-------+"},
      // Headings count characters, the table drawer display columns (the
      // emoji is one cluster two columns wide).
      {"heading divider", "<h2>" + kFamily + "</h2>", "-----\n" + kFamily + "\n-----"},
      {"emoji cell", "<table><tr><td>" + kFamily + "</td></tr><tr><td>abc</td></tr></table>",
       "+-----+\n| " + kFamily + "  |\n| abc |\n+-----+"},
      {"links and bold inside cells",
       "<table><tr><td><b>B</b></td><td><a href=/u>L</a></td></tr></table>",
       "+-----+----------+\n| *B* | L ( /u ) |\n+-----+----------+"},
  });
}

// Tables nested in more than eight levels of drawn cells read like
// paragraphs: their cells run on.
TEST(Render, DeeplyNestedTablesStopBeingDrawn) {
  // Builds depth tables, each holding the next in its only cell; the innermost row has cells a and
  // b, and every level is closed at the end.
  auto nested = [](int depth) {
    return rep("<table><tr><td>", depth) + "a</td><td>b" + rep("</td></tr></table>", depth);
  };
  // At eight levels the innermost table is still drawn, so its row appears boxed.
  auto drawn = renderHtml(nested(8));
  ASSERT_TRUE(drawn);
  EXPECT_NE(drawn->find("| a | b |"), std::string::npos) << *drawn;
  // At nine levels the innermost cells run on as "a b" and no boxed row appears.
  auto flat = renderHtml(nested(9));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->find("| a | b |"), std::string::npos) << *flat;
  EXPECT_NE(flat->find("a b"), std::string::npos) << *flat;
}

// One long cell pads every row of its column: the drawings of a description
// are bounded by a multiple of its size, and a table beyond that reads like
// paragraphs. A table of the same shape that fits is still drawn.
TEST(Render, TableDrawingIsBounded) {
  // One cell of word W's, then rows one-cell rows of x; in a drawing each x row is padded to the
  // full width of the long cell.
  auto table = [](std::size_t word, int rows) {
    return "<table><tr><td>" + std::string(word, 'W') + "</td></tr>" + rep("<tr><td>x</td></tr>", rows) +
           "</table>";
  };
  // 65536 columns times about 4000 padded rows gives the roughly 262 MB that a full drawing would
  // need.
  const std::string hostile = table(65536, 4000);  // would draw 262 MB
  auto r = renderHtml(hostile);
  ASSERT_TRUE(r);
  // The bound allows 17 times the input size plus 1 MiB; the result must also hold no drawing and
  // start with the run-on cells.
  EXPECT_LE(r->size(), 17 * hostile.size() + (1 << 20));
  EXPECT_EQ(r->find("+-"), std::string::npos);
  EXPECT_TRUE(r->starts_with(std::string(65536, 'W') + " x x x"));
  // Nested, the budget is shared: the whole output stays within the bound.
  const std::string nested = rep("<table><tr><td>", 8) + table(4096, 2000) + rep("</td></tr></table>", 8);
  auto n = renderHtml(nested);
  ASSERT_TRUE(n);
  EXPECT_LE(n->size(), 17 * nested.size() + (1 << 20));
  // Forty columns and 100 rows stay under the budget, so the table is drawn, and each x row is
  // padded with 39 blanks to width 40.
  auto small = renderHtml(table(40, 100));
  ASSERT_TRUE(small);
  EXPECT_NE(small->find("| " + std::string(40, 'W') + " |\n| x" + std::string(39, ' ') + " |\n"),
            std::string::npos);
}

// Descriptions over 1 MiB are parsed and walked in pieces (bounded parser
// memory); no text is lost, and a piece ends before a tag.
TEST(Render, LongDescriptionsInPieces) {
  // n counts the nine-byte "<i>x</i> " units appended until the input reaches 3 MiB: 3145728 / 9
  // rounds up to 349526.
  std::string in;
  std::size_t n = 0;
  for (; in.size() < 3 * (1 << 20); ++n) in += "<i>x</i> ";
  in += "<p>end</p>";
  auto r = renderHtml(in);
  ASSERT_TRUE(r);
  // Every x must survive, and with no "<" in the output no tag was cut in half at a piece boundary
  // and written as text.
  EXPECT_EQ(static_cast<std::size_t>(std::count(r->begin(), r->end(), 'x')), n);
  EXPECT_TRUE(r->ends_with("x\n\nend"));
  // Three joins between four pieces add two line feeds each, and the closing paragraph adds two
  // more, so the output holds 8 line feeds.
  EXPECT_EQ(r->find("<"), std::string::npos);
  // Four pieces (each ends before a tag, so under 1 MiB), then the paragraph.
  EXPECT_EQ(std::count(r->begin(), r->end(), '\n'), 3 * 2 + 2);
}

// Each option is tried alone on a minimal input, with every other setting at its default.
TEST(Render, Options) {
  Options noTables;
  noTables.drawTables = false;
  runCases({{"cells run on", "<table><tr><td>a</td><td>b</td></tr></table>", "a b"}}, noTables);
  Options noLinks;
  noLinks.omitLinks = true;
  // Dropping addresses also drops the brackets; an image inside a link still yields its alt text,
  // here i.
  runCases({{"no addresses", "<a href=x>y</a> <a href=u><img alt=i></a>", "y i"}}, noLinks);
  Options textOnly;
  textOnly.textOnly = true;
  // Text-only removes the heading rule, the bold asterisks, the bullet and the link address, and
  // keeps the block breaks as empty lines.
  runCases({{"no marks", "<h1>T</h1><b>b</b><ul><li>i</li></ul><a href=x>y</a>", "T\n\nb\n\ni\n\ny"}},
           textOnly);
}

// Deeply nested markup neither overflows the stack nor takes long; the
// output stays valid UTF-8 and keeps the innermost text.
TEST(Render, DeepNesting) {
  // Each opener is repeated 20000 times and never closed, including nesting that puts cells,
  // links, headings and svg inside themselves.
  const char* opens[] = {"<div>",  "<blockquote>", "<b>",  "<table><tr><td>", "<ul><li>",
                         "<a href=x>", "<h1>", "<span>", "<svg>", "<p><i>"};
  for (const char* open : opens) {
    std::string in = rep(open, 20000) + "deep";
    auto r = renderHtml(in);
    ASSERT_TRUE(r) << open;
    EXPECT_NE(r->find("deep"), std::string::npos) << open;
    // base::utf8::valid checks that deep nesting never cuts output inside a multi-byte sequence.
    EXPECT_TRUE(base::utf8::valid(*r)) << open;
  }
}

// Text the parser moves out of a table, around a cut-off tag at the end,
// once came out with a character split: the output stays valid UTF-8.
TEST(Render, SplitCharacterAroundAMovedTableText) {
  // Byte input that ends inside a cut-off tag after a table with a caption; the output is checked
  // only for valid UTF-8.
  const std::string in = "\x0c\x0c\x0c\x0c\x0c\x0c\x0c\x0c\x0c\x0c\x0c\xf4<table><caption>><td></td><\xf4\xf3\xf3";
  // The same input runs with tables drawn and with cells running on, since the moved text takes a
  // different path in each.
  for (bool tables : {true, false}) {
    Options o;
    o.drawTables = tables;
    auto r = renderHtml(in, o);
    ASSERT_TRUE(r);
    EXPECT_TRUE(base::utf8::valid(*r)) << tables;
  }
}

// Renders one input concurrently and compares against one result, checking that renderHtml keeps
// no shared state that changes its output.
TEST(Render, ManyThreads) {
  const std::string in =
      "<p>Привет, <b>мир</b></p><table><tr><td>日本語</td><td>1,000</td></tr></table>";
  // The reference output is made once on the calling thread, before any worker starts.
  const std::string want = *renderHtml(in);
  std::vector<std::thread> ts;
  // One counter per thread, so each worker writes only its own slot and the counters need no lock.
  std::vector<int> bad(6, 0);
  for (int t = 0; t < 6; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i)
        if (auto r = renderHtml(in); !r || *r != want) ++bad[t];
    });
  // Every thread is joined before the counters are read, so each count is final when checked.
  for (auto& th : ts) th.join();
  for (int t = 0; t < 6; ++t) EXPECT_EQ(bad[t], 0);
}

// cleanUp on raw text: one blank after each line feed is removed ("a\n  b" keeps one), line runs
// collapse to a single empty line, and the ends are trimmed.
TEST(Render, CleanUp) {
  struct C { const char* in; const char* out; };
  const C cases[] = {
      {"a\n b", "a\nb"}, {"a\n  b", "a\n b"}, {"a\n \n b", "a\n\nb"},
      {"a\n\n\n\nb", "a\n\nb"}, {" \n a \n ", "a"}, {"", ""},
  };
  // Each case is compared separately, with the input printed on a mismatch; an empty input stays
  // empty.
  for (const auto& c : cases) EXPECT_EQ(cleanUp(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace render
