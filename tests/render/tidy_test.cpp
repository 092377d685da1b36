// The tidy layout's inline rendering: spacing from the markup, links,
// emphasis, definitions, images, drawings and formulas, and cells.
#include "app/render/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace render {
namespace {

// One HTML input and its expected rendering; name labels the failure messages.
struct Case {
  const char* name;
  std::string html;
  std::string text;
};

// Renders every case with the tidy layout. wrap defaults to 0, and itemLink names the item's own
// page, so links pointing at it print only their text. ASSERT_TRUE ends the test at the first case
// whose render returns no value, before that result is dereferenced.
void runTidy(const std::vector<Case>& cases, std::size_t wrap = 0, std::string itemLink = {}) {
  Options o;
  o.layout = Layout::kTidy;
  o.wrap = wrap;
  o.itemLink = std::move(itemLink);
  for (const auto& c : cases) {
    auto r = renderHtml(c.html, o);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, c.text) << c.name << "\n--- html:\n" << c.html;
  }
}

// A blank between inline elements only where the markup has whitespace;
// block boundaries still separate.
TEST(RenderTidy, SpacingFollowsTheMarkup) {
  // Bold and strong are marked with asterisks, while italic and code spans get no markers. A blank
  // appears only where the markup has whitespace, inside or between elements: "a<b> x </b>b<i>c
  // </i>d" gives "a *x* bc d". Highlighting spans and bold inside pre leave the code text exactly
  // as written.
  runTidy({
      {"code after a blank", "в файле <code>.jhr</code>", "в файле .jhr"},
      {"two code names", "Outbound flavours <code>.hlo</code> and <code>.clo</code>.",
       "Outbound flavours .hlo and .clo."},
      {"punctuation after bold", "<b>Klein</b>: One", "*Klein*: One"},
      {"inside a word", "un<b>break</b>able", "un*break*able"},
      {"whitespace inside the element counts", "a<b> x </b>b<i>c </i>d", "a *x* bc d"},
      {"whitespace alone between elements", "<i>a</i> <i>b</i><i>c</i>", "a bc"},
      {"a blank in the markup before punctuation stays", "<i>Klein</i> : One", "Klein : One"},
      {"block boundaries separate", "a<section>b</section><figure>c<figcaption>d</figcaption></figure>e",
       "a b c d e"},
      {"cells not drawn run on with blanks", "<b><table><tr><td>x</td><td>y</td></tr></table></b>", "*x y*"},
      {"code highlighted by a span per token",
       "<pre><code><span class=\"n\">getxattr</span><span class=\"p\">(</span><span class=\"k\">const</span> "
       "<span class=\"kt\">char</span> <span class=\"o\">*</span><span class=\"n\">path</span><span "
       "class=\"p\">,</span></code></pre>",
       "getxattr(const char *path,"},
      {"objective-c with spans",
       "<pre><span>[</span><span>self</span>.<span>cache</span> <span>objectForKey</span>:[<span>self</span> "
       "<span>URLForTilePath</span>:<span>path</span>]]</pre>",
       "[self.cache objectForKey:[self URLForTilePath:path]]"},
      {"bold inside pre keeps the code as it stands", "<pre><b>int</b>  x;</pre>", "int  x;"},
      {"pre on lines of its own", "see<pre>  x = 1</pre>after", "see\n  x = 1\nafter"},
  });
}

TEST(RenderTidy, LinksAndEmphasis) {
  // A link prints as its text followed by ( address ), the link group. It prints only its text
  // when that text is the address, ignoring the scheme and a final slash, or when it points at the
  // item link given below, with the fragment ignored. Emphasis markers enclose the text on either
  // side of the group but never the group itself, and a link with no text or no usable alt prints
  // nothing at all.
  runTidy(
      {
          {"a link without text writes nothing", "a <a href=\"http://t.example/p.gif\"></a> b", "a b"},
          {"nor one of an image without a usable alt",
           "<a href=\"http://feeds.example/go\"><img alt=\"\" src=\"x.gif\"></a>"
           "<a href=\"http://feeds.example/fb\"><img alt=\"share.png\"></a><a href=u><svg><path/></svg></a>end",
           "end"},
          {"an image link with an alt", "<a href=\"https://x.example/\"><img alt=\"Logo\"></a>",
           "Logo ( https://x.example/ )"},
          {"a link whose text is its address", "Source: <a href=\"https://www.example.org/r.pdf\">https://www.example.org/r.pdf</a>.",
           "Source: https://www.example.org/r.pdf."},
          {"the scheme and a final slash are ignored", "<a href=\"https://fidonet.example/\">fidonet.example</a> hub",
           "fidonet.example hub"},
          {"mailto", "<a href=\"mailto:ann@x.example\">ann@x.example</a>", "ann@x.example"},
          {"a link to the item's page", "<a href=\"https://blog.example/post/\">Continue reading</a>", "Continue reading"},
          {"its fragment and scheme are ignored",
           "<a href=\"http://blog.example/post#more-812\" class=\"more-link\">Continue reading <span>Repair</span></a>",
           "Continue reading Repair"},
          {"other links keep their address", "<a href=\"https://blog.example/other/\">Other</a>",
           "Other ( https://blog.example/other/ )"},
          {"emphasis encloses the text, not the link group",
           "<strong><a href=\"https://news.example/s/1\">View Full Coverage</a></strong>",
           "*View Full Coverage* ( https://news.example/s/1 )"},
          {"text on both sides", "<b>See <a href=u>this</a> and that</b>.", "*See this* ( u ) *and that*."},
          {"punctuation beside the group gets no markers", "<b>Read <a href=u>more</a>.</b>", "*Read more* ( u )."},
          {"a word after the group gets a blank", "<a href=u>x</a>y", "x ( u ) y"},
          {"emphasis around an address written once", "<b><a href=\"https://x.example/\">x.example</a></b>", "x.example"},
          {"nested emphasis", "<b><strong><a href=u>Deal</a></strong> now</b>", "**Deal** ( u ) *now*"},
          {"emphasis around nothing", "a<strong><img alt=\"\"></strong>b <b> </b> c", "ab c"},
          {"emphasis around a line break keeps the break", "a<strong><br></strong>b", "a\nb"},
          {"emphasis around an empty link", "x <b><a href=u></a></b> y", "x y"},
      },
      0, "https://blog.example/post");
}

TEST(RenderTidy, DefinitionsImagesAndCells) {
  // A dd is indented four blanks beneath its dt, and the list is followed by a blank line. Image
  // alts print in brackets unless they are blank or look like a file name, and svg and math print
  // nothing. Tables go through the boxed drawing: headers uppercased and centred, 8.20
  // right-aligned as a number, br and pre lines kept as separate lines in the cell, and a long
  // line wrapped at 30.
  runTidy({
      {"dl", "<dl><dt>JAM</dt><dd>Joaquim-Andrew-Mats message base.</dd><dt>Squish</dt><dd>Another base format.</dd></dl>after",
       "JAM\n    Joaquim-Andrew-Mats message base.\nSquish\n    Another base format.\n\nafter"},
      {"a definition of two paragraphs", "x<dl><dt>T</dt><dd><p>one</p><p>two</p></dd></dl>",
       "x\n\nT\n    one\n\n    two"},
      {"an empty definition", "<dl><dt>T</dt><dd> </dd></dl>", "T"},
      {"images give their alt", "x <img alt=\"Chart of prices\" src=c.png>, y", "x [Chart of prices], y"},
      {"a file name or a blank gives nothing", "a <img alt=\"IMG_0042.JPG\"> b <img alt=\" \"> c <img src=d.png>", "a b c"},
      {"svg and math write nothing", "<svg viewBox=\"0 0 9 9\"><title>W</title><text>W</text></svg>News <math><mi>x</mi></math>today",
       "News today"},
      {"a line break in a cell breaks its line",
       "<table><tr><th>Fish</th><th>Price</th></tr><tr><td>Cod<br>(fresh)</td><td><code>8.20</code></td></tr></table>",
       "+---------+-------+\n|  FISH   | PRICE |\n+---------+-------+\n| Cod     |  8.20 |\n| (fresh) |       |\n"
       "+---------+-------+"},
      {"pre in a cell keeps its lines",
       "<table><tr><td>Run:</td><td><pre>crashmail toss\n  --lock</pre></td></tr></table>",
       "+------+----------------+\n| Run: | crashmail toss |\n|      |   --lock       |\n+------+----------------+"},
      {"a long cell line is wrapped within the column",
       "<table><tr><td>one two three four five six seven eight nine ten<br>x</td></tr></table>",
       "+--------------------------------+\n| one two three four five six    |\n| seven eight nine ten           |\n"
       "| x                              |\n+--------------------------------+"},
  });
}

// A link group is never broken, and no line holds only its punctuation.
TEST(RenderTidy, LinkGroupsKeepTogether) {
  // url is too long to fit after the quoted words, so its whole group moves onto the next line,
  // together with the period that follows it.
  const std::string url = "https://example.org/a/very/long/path/that/goes/on";
  const std::string words = "aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaaaa";
  const std::string longUrl = "https://example.org/" + std::string(50, 'p');  // a group of 74
  // Even with wrap left at 0, the expected quote is broken before the group, and each continuation
  // line keeps the "> " prefix.
  runTidy({
      {"in a quote the group starts a new line",
       "<blockquote><p>" + words + " <a href=\"" + url + "\">link</a>.</p></blockquote>",
       "> " + words + " link\n> ( " + url + " )."},
      {"punctuation after a full quoted line stays on it",
       "<blockquote>" + words + " <a href=\"" + longUrl + "\">x</a>. And</blockquote>",
       "> " + words + " x\n> ( " + longUrl + " ).\n> And"},
  });
  // At wrap 24, "Read the guide" (14) plus the group would pass 24, so the group takes its own
  // line and stays whole even though it is itself longer than 24. In the definition, "    one two
  // three four" is 22 columns and adding " five" would make 27, so five starts the next indented
  // line.
  runTidy({{"with wrapping", "<p>Read the <a href=\"" + url + "\">guide</a>.</p>", "Read the guide\n( " + url + " )."},
           {"a definition wraps with its indent", "<dl><dt>T</dt><dd>one two three four five six</dd></dl>",
            "T\n    one two three four\n    five six"}},
          24);
}

// Whole articles cut from real-looking feeds.
TEST(RenderTidy, Articles) {
  // The two share links hold only empty-alt images and the one-pixel tracker has an empty alt, so
  // all three vanish. The more-link matches the item link once its fragment is dropped, so it
  // prints only its text. With wrap at 0, each paragraph stays on one line, and paragraphs are
  // separated by blank lines.
  runTidy(
      {
          {"share buttons and a tracker",
           R"(<p>Apple said on Tuesday that it would open its repair program to <em>independent</em> shops.</p>
<a rel="nofollow" href="http://feeds.wordpress.com/1.0/gocomments/techcrunch.wordpress.com/2749817/"><img alt="" border="0" src="http://feeds.wordpress.com/1.0/comments/techcrunch.wordpress.com/2749817/" /></a> <a rel="nofollow" href="http://feeds.wordpress.com/1.0/godelicious/techcrunch.wordpress.com/2749817/"><img alt="" border="0" src="http://feeds.wordpress.com/1.0/delicious/techcrunch.wordpress.com/2749817/" /></a> <img alt="" border="0" src="https://pixel.wp.com/b.gif?host=techcrunch.com&#038;blog=136296444&#038;post=2749817" width="1" height="1" />
<p>Source: <a href="https://www.example.org/report.pdf">https://www.example.org/report.pdf</a>, via <a href="https://fidonet.example/">fidonet.example</a>.</p>
<p><a href="https://blog.example/2026/12/repair/#more-812" class="more-link">Continue reading <span class="screen-reader-text">Repair for all</span></a></p>)",
           "Apple said on Tuesday that it would open its repair program to independent shops.\n\n"
           "Source: https://www.example.org/report.pdf, via fidonet.example.\n\nContinue reading Repair for all"},
      },
      0, "https://blog.example/2026/12/repair/");
  // At wrap 79, the paragraph and definition text break within 79 columns, and the dd continuation
  // keeps its indent. The spacer image's alt is a file name and drops out, the svg prints nothing,
  // and ±0 is not a number, so it is left-aligned. The long link group after the strong text moves
  // whole onto its own line, together with the closing period.
  runTidy(
      {
          {"a sysop's article",
           R"(<p>Пакеты лежат в каталоге <code>inbound</code>, а база сообщений — в файле <code>.jhr</code>. Флаги исходящей почты <code>.hlo</code> и <code>.clo</code> задают «срочность»…</p>
<dl><dt>JAM</dt><dd>Joaquim-Andrew-Mats message base: four files per area, with an index, a header file and the texts.</dd><dt>Squish</dt><dd>Another base format.</dd></dl>
<p><img src="/img/prices.png" alt="Цены на рыбу, декабрь"> <img src="/img/spacer.gif" alt="spacer.gif"></p>
<table><tr><th>Рыба</th><th>Цена</th></tr><tr><td>Cod<br>(fresh)</td><td>€8.20</td></tr><tr><td>Plaice</td><td><code>±0</code></td></tr></table>
<p>Подробнее: <strong><a href="https://fido.example/wiki/crashmail/configuration/tossing-and-scanning-areas">документация</a></strong>.</p>
<svg viewBox="0 0 10 10"><text>W</text></svg>)",
           R"(Пакеты лежат в каталоге inbound, а база сообщений — в файле .jhr. Флаги
исходящей почты .hlo и .clo задают «срочность»…

JAM
    Joaquim-Andrew-Mats message base: four files per area, with an index, a
    header file and the texts.
Squish
    Another base format.

[Цены на рыбу, декабрь]

+---------+-------+
|  РЫБА   | ЦЕНА  |
+---------+-------+
| Cod     | €8.20 |
| (fresh) |       |
| Plaice  | ±0    |
+---------+-------+

Подробнее: *документация*
( https://fido.example/wiki/crashmail/configuration/tossing-and-scanning-areas ).)"},
      },
      79);
}

}  // namespace
}  // namespace render
