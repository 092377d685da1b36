/*
 * Table tests for three text decoders. decodeCharRefs resolves every character reference by HTML
 * rules, and decodeEntityRuns decodes only runs that look like references. feeds::extractText
 * trims, then keeps CDATA contents or decodes references. Each case pairs an input with its
 * expected output, and the input is printed when a case fails.
 */
#include "app/xml/charref.h"

#include <gtest/gtest.h>

#include "app/feed/text.h"

namespace {

struct Case {
  const char* in;
  const char* out;
};

TEST(DecodeCharRefs, HtmlStandardRules) {
  // Numeric references may be decimal or hex with either x case, and a missing final semicolon is
  // accepted; zero, surrogates and values past U+10FFFF become U+FFFD, and unknown names stay as
  // written.
  const Case cases[] = {
      {"AT&amp;T", "AT&T"},
      {"&lt;p&gt;", "<p>"},
      {"&copy; &copy 2024", "\u00A9 \u00A9 2024"},      // legacy name without semicolon
      {"&notit; &notin;", "\u00ACit; \u2209"},           // longest legacy prefix vs full name
      {"&amp;amp;", "&amp;"},                            // decoded once
      {"&#65;&#x42;&#X43;&#68", "ABCD"},
      {"&#x1F600;", "\U0001F600"},
      {"&#128;&#x9F;", "\u20AC\u0178"},                  // windows-1252 reading of C1
      {"&#0;&#xD800;&#x110000;&#99999999999999;", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"&#; &#x; &; & &unknown; &zz", "&#; &#x; &; & &unknown; &zz"},
      {"&NotEqualTilde;", "\u2242\u0338"},               // two code points
      {"&CounterClockwiseContourIntegral;", "\u2233"},
      {"&AMP &ampx &amp", "& &x &"},
      {"", ""},
      {"plain text", "plain text"},
  };
  for (const Case& c : cases) EXPECT_EQ(xml::decodeCharRefs(c.in), c.out) << c.in;
}

TEST(DecodeEntityRuns, StopsAtAmpersandWithoutSemicolonOrWithBlank) {
  // A run containing a blank is left untouched; elsewhere each known reference ending in a
  // semicolon decodes, while unterminated or unknown ones stay.
  const Case cases[] = {
      {"AT&T", "AT&T"},
      {"AT&T &amp; more", "AT&T &amp; more"},            // run "&T &amp;" has a blank: stop
      {"&lt;p&gt;x &amp; y", "<p>x & y"},
      {"a &amp;amp; b", "a &amp; b"},
      {"&bogus; &amp;", "&bogus; &"},
      {"x &", "x &"},
      {"&amp;&", "&&"},
      {"&a&amp;", "&a&"},
      {"&lt;&nosemi", "<&nosemi"},
  };
  for (const Case& c : cases) EXPECT_EQ(xml::decodeEntityRuns(c.in), c.out) << c.in;
}

TEST(ExtractText, TrimsThenCDataOrReferences) {
  // With CDATA present, text before and between sections is dropped but the tail after the last
  // one is kept and decoded; an unterminated section is treated as plain text.
  const Case cases[] = {
      {"  <![CDATA[<p>Hi &amp; bye</p>]]>  ", "<p>Hi &amp; bye</p>"},
      {"&lt;p&gt;Hi&lt;/p&gt;", "<p>Hi</p>"},
      {"drop<![CDATA[one]]>between<![CDATA[two]]> &amp;tail", "onetwo &tail"},
      {"<![CDATA[open &amp; unterminated", "<![CDATA[open & unterminated"},
      {"<![CDATA[a]]>x<![CDATA[b", "ax<![CDATA[b"},
      {"\u00A0\u3000 wide \u2003", "wide"},
      {"\n\t  \r", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(feeds::extractText(c.in), c.out) << c.in;
}

}  // namespace
