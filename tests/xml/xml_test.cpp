/*
 * Tests the lenient XML tokenizer and the decoding of feed bytes to UTF-8. The events helper
 * flattens the event stream into one string, so a case compares a single line and error cases
 * search it for the message. Other tests drive XmlTokenizer by hand for attributes, namespace
 * scope, skipElement and ownText; the rest cover decodeXmlText, decodeXml's choice of encoding and
 * the label table.
 */
#include "app/xml/xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/xml/encoding.h"

namespace {

using xml::XmlTokenizer;

// The events of a document as compact text: <name, </name, "text".
std::string events(std::string_view doc) {
  xml::XmlTokenizer t(doc);
  std::string out;
  for (;;) {
    // The loop stops only at kEof or at an error, so every result ends in "EOF" or in "ERR" and a
    // message; end events are written "</ " without a name and CDATA contents go in brackets.
    auto k = t.next();
    if (!k) return out + "ERR " + k.error().message();
    switch (*k) {
      case xml::XmlTokenizer::kStart: out += "<" + std::string(t.local()) + " "; break;
      case xml::XmlTokenizer::kEnd: out += "</ "; break;
      case xml::XmlTokenizer::kText: out += "\"" + std::string(t.text()) + "\" "; break;
      case xml::XmlTokenizer::kCData: out += "[" + std::string(t.text()) + "] "; break;
      case xml::XmlTokenizer::kEof: return out + "EOF";
    }
  }
}

// Junk before the root, text after it, declarations, comments and a DOCTYPE hiding "]" and ">"
// make no events; a mismatched end tag closes up to a matching element, or only the innermost one
// when nothing matches; names match in any case; attributes may lack values or quotes.
TEST(XmlTokenizer, LenientDocuments) {
  struct Case { const char* doc; const char* events; };
  const Case cases[] = {
      {"junk <?xml version=\"1.0\"?><!-- c --><!DOCTYPE r [<!ENTITY a \"<x>\"> <!-- ] > -->]><r/>tail <x>",
       "<r </ EOF"},
      {"<r><a>t<![CDATA[<b>]]></a></r>", "<r <a \"t\" [<b>] </ </ EOF"},
      {"<r><a><b></a>x</r>", "<r <a <b </ </ \"x\" </ EOF"},         // closes b and a
      {"<r><a></zz>y</r>", "<r <a </ \"y\" </ EOF"},                  // unknown name closes a
      {"<r><A></a></r>", "<r <A </ </ EOF"},                           // names match in any case
      {"<r a b='1' c=2/>", "<r </ EOF"},
      {"<r>AT&T &bogus; &#0;</r>", "<r \"AT&T &bogus; &#0;\" </ EOF"},
  };
  for (const Case& c : cases) EXPECT_EQ(events(c.doc), c.events) << c.doc;
}

TEST(XmlTokenizer, BrokenDocumentsFailWithLine) {
  struct Case { const char* doc; const char* error; };
  const Case cases[] = {
      {"<r><a>text", "XML syntax error on line 1: unexpected EOF"},
      {"<r>\n<a href=\"x>\n", "XML syntax error on line 3: unexpected EOF"},
      {"<r>\n<1a/></r>", "XML syntax error on line 2: expected element name after <"},
      {"<r><a =\"x\"/></r>", "XML syntax error on line 1: expected attribute name in element"},
      {"<r></a b></r>", "XML syntax error on line 1: invalid characters between </a and >"},
      {"<r><!-- never closed", "XML syntax error on line 1: unexpected EOF"},
      {"<r><![CDATA[ never closed", "XML syntax error on line 1: unexpected EOF"},
      {"</r>", "XML syntax error on line 1: unexpected end element </r>"},
      {"just text", "XML syntax error on line 1: no root element"},
      {"", "XML syntax error on line 1: no root element"},
      {"<r><", "XML syntax error on line 1: unexpected EOF"},
  };
  for (const Case& c : cases) {
    std::string ev = events(c.doc);
    // find rather than equality, because the events before the error come ahead of "ERR".
    EXPECT_NE(ev.find(std::string("ERR ") + c.error), std::string::npos) << c.doc << " -> " << ev;
  }
}

TEST(XmlTokenizer, InnerMarkupAndOwnText) {
  std::string doc =
      "<r xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><d a=\"1\">  <p class=\"x\">A &amp; B</p>"
      "<![CDATA[c]]> </d><dc:date>x &lt; <i>skip</i>y&#65;<![CDATA[&amp;]]></dc:date><e/></r>";
  xml::XmlTokenizer t(doc);
  // The first start is r, whose xmlns:dc binding stays in scope until r ends.
  ASSERT_EQ(*t.next(), xml::XmlTokenizer::kStart);
  ASSERT_EQ(*t.next(), xml::XmlTokenizer::kStart);
  EXPECT_TRUE(t.localIs("d"));
  // Attribute lookup here ignores case, so "A" finds a="1".
  EXPECT_EQ(t.attr("A").value_or("-"), "1");
  // skipElement returns d's inner markup exactly as written and leaves the tokenizer past </d>, so
  // the next event is dc:date's start.
  auto inner = t.skipElement();
  ASSERT_TRUE(inner);
  EXPECT_EQ(*inner, "  <p class=\"x\">A &amp; B</p><![CDATA[c]]> ");
  ASSERT_EQ(*t.next(), xml::XmlTokenizer::kStart);
  EXPECT_EQ(t.prefix(), "dc");
  EXPECT_EQ(t.namespaceOf("dc"), "http://purl.org/dc/elements/1.1/");
  // ownText joins dc:date's direct text and CDATA. References decode, the child i and its text are
  // dropped, and CDATA stays literal, giving "x < yA&amp;".
  auto text = t.ownText();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "x < yA&amp;");
  ASSERT_EQ(*t.next(), xml::XmlTokenizer::kStart);
  // A self-closed element gives empty inner text and its end is consumed, so the next event is r's
  // end.
  auto empty = t.skipElement();
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
  EXPECT_EQ(*t.next(), xml::XmlTokenizer::kEnd);
  EXPECT_EQ(*t.next(), xml::XmlTokenizer::kEof);
  // After r ends its binding is gone, so the prefix resolves to "".
  EXPECT_EQ(t.namespaceOf("dc"), "");
}

// Numeric references beyond U+10FFFF become U+FFFD, as in HTML; their value
// used to wrap round at 32 bits ("&#x100000041;" gave "A").
TEST(XmlTokenizer, ReferencesBeyondUnicode) {
  const char* kFffd = "\xEF\xBF\xBD";
  struct Case { const char* raw; std::string text; };
  const Case cases[] = {
      {"&#x100000041;", kFffd},
      {"&#4294967361;", kFffd},
      {"&#x110000;", kFffd},
      {"&#1114112;", kFffd},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#65;&#x41;", "AA"},
  };
  // Values past U+10FFFF, just past it or beyond 32 bits, give the replacement character; U+10FFFF
  // itself and ordinary values decode.
  for (const Case& c : cases) EXPECT_EQ(xml::decodeXmlText(c.raw), c.text) << c.raw;
  // In an element's own text (Dublin Core) and in an attribute value.
  xml::XmlTokenizer t("<r xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator a=\"&#x100000041;\">"
                 "x&#4294967361;</dc:creator></r>");
  ASSERT_EQ(*t.next(), xml::XmlTokenizer::kStart);
  ASSERT_EQ(*t.next(), xml::XmlTokenizer::kStart);
  EXPECT_EQ(xml::decodeXmlText(t.attr("a").value_or("")), kFffd);
  auto text = t.ownText();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, std::string("x") + kFffd);
}

TEST(XmlTokenizer, DeepNestingAndEntityBombStayLinear) {
  std::string deep;
  // 200000 nested levels must come back ending in EOF; only the last three characters are
  // compared.
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  for (int i = 0; i < 200000; ++i) deep += "</a>";
  EXPECT_EQ(events(deep).substr(events(deep).size() - 3), "EOF");

  std::string bomb = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
  // Expanded, a1 would be four times a's 10 characters (40) and each later aN adds three more a
  // (30), so a9 would be 40 + 8·30 = 280; the expected events keep "&a9;" literal, so declared
  // entities are not expanded.
  for (int i = 1; i < 10; ++i)
    bomb += "<!ENTITY a" + std::to_string(i) + " \"&a" + (i > 1 ? std::to_string(i - 1) : "") + ";&a;&a;&a;\">";
  bomb += "]><r>&a9;</r>";
  EXPECT_EQ(events(bomb), "<r \"&a9;\" </ EOF");
}

TEST(DecodeXml, EncodingsByDeclarationAndByteOrderMark) {
  struct Case { std::string body; std::string text; };
  // A byte-order mark overrides the declaration, big-endian UTF-16 with no mark or declaration is
  // still read, and a utf-16 declaration on single-byte text leaves the text as it is.
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\xCF\xF0\xE8\xE2\xE5\xF2</r>",
       "<r>\u041F\u0440\u0438\u0432\u0435\u0442</r>"},
      {"<?xml version='1.0' encoding='KOI8-R'?><r>\xF0\xD2\xC9\xD7\xC5\xD4</r>",
       "<r>\u041F\u0440\u0438\u0432\u0435\u0442</r>"},
      {"<?xml version=\"1.0\" encoding=\"latin1\"?><r>\xE9\x80</r>", "<r>\u00E9\u20AC</r>"},
      {"<?xml version=\"1.0\" encoding=\"iso-8859-16\"?><r>\xA4</r>", "<r>\u20AC</r>"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\xC3\xA9</r>",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\u00E9</r>"},  // the BOM wins
      {std::string("\xFF\xFE<\0r\0>\0\x1F\x04<\0/\0r\0>\0", 18), "<r>\u041F</r>"},
      {std::string("\0<\0r\0/\0>", 8), "<r/>"},
      {"<?xml version=\"1.0\" encoding=\"utf-16\"?><r>x</r>", "<?xml version=\"1.0\" encoding=\"utf-16\"?><r>x</r>"},
  };
  for (const Case& c : cases) {
    auto doc = xml::decodeXml(c.body);
    ASSERT_TRUE(doc) << c.body << ": " << doc.error().message();
    std::string_view text = doc->text();
    // The declaration is cut through its "?>" unless the expected text keeps it; no case may be
    // flagged guessed.
    if (text.starts_with("<?xml") && !c.text.starts_with("<?xml")) text.remove_prefix(text.find("?>") + 2);
    EXPECT_EQ(text, c.text) << c.body;
    EXPECT_FALSE(doc->guessed) << c.body;
  }
  // A declared but unknown encoding is an error rather than a fallback.
  auto unknown = xml::decodeXml("<?xml version=\"1.0\" encoding=\"klingon\"?><r/>");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "xml: encoding \"klingon\" declared but not supported");
}

// A document that names no encoding (no byte-order mark, no declaration's
// encoding, no charset of the reply) is UTF-8 when its bytes are; Latin-1
// text, whose accented letters are invalid UTF-8, is read as windows-1252,
// as browsers and feed readers do; UTF-8 with a few stray bytes stays UTF-8.
TEST(DecodeXml, UndeclaredTextThatIsNotUtf8) {
  struct Case {
    std::string what, body, text, encoding;
    bool guessed;
    // How many characters decoding turned into U+FFFD.
    std::size_t replaced;
  } const cases[] = {
      {"a Brazilian feed in ISO-8859-1 without any declaration",
       "<?xml version=\"1.0\"?><rss><title>Pre\xE7o da gasolina sobe 5% \x96 Economia</title></rss>",
       "<rss><title>Pre\u00E7o da gasolina sobe 5% \u2013 Economia</title></rss>", "windows-1252", true, 0},
      {"one stray byte", "<r>bad \xFF byte</r>", "<r>bad \u00FF byte</r>", "windows-1252", true, 0},
      {"UTF-8 with a stray byte among its letters", "<r>\u041F\u0440\u0438\u0432\u0435\u0442 \xE9</r>",
       "<r>\u041F\u0440\u0438\u0432\u0435\u0442 \uFFFD</r>", "utf-8", false, 1},
      {"valid UTF-8", "<r>Pre\u00E7o</r>", "<r>Pre\u00E7o</r>", "utf-8", false, 0},
      {"a declared encoding is never second-guessed",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>Pre\xE7o</r>", "<r>Pre\uFFFDo</r>", "utf-8", false, 1},
  };
  // Undeclared invalid UTF-8 is read as windows-1252 and flagged guessed with nothing replaced; a
  // mostly valid UTF-8 body stays utf-8 and replaces its one stray byte.
  for (const Case& c : cases) {
    auto doc = xml::decodeXml(c.body);
    ASSERT_TRUE(doc) << c.what;
    std::string_view text = doc->text();
    if (text.starts_with("<?xml")) text.remove_prefix(text.find("?>") + 2);
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(doc->encoding, c.encoding) << c.what;
    EXPECT_EQ(doc->guessed, c.guessed) << c.what;
    EXPECT_EQ(doc->replaced, c.replaced) << c.what;
  }
  // The charset of the reply is a declaration too.
  auto declared = xml::decodeXml("<r>Pre\xE7o</r>", "utf-8");
  ASSERT_TRUE(declared);
  EXPECT_FALSE(declared->guessed);
  EXPECT_EQ(declared->text(), "<r>Pre\uFFFDo</r>");
}

TEST(EncodingLabels, WhatwgTable) {
  // Labels are trimmed and matched in any case, aliases map to one canonical name, and an unknown
  // label gives an empty result.
  EXPECT_EQ(xml::encodingForLabel(" CP1251 ").value_or(""), "windows-1251");
  EXPECT_EQ(xml::encodingForLabel("ascii").value_or(""), "windows-1252");
  EXPECT_EQ(xml::encodingForLabel("x-sjis").value_or(""), "shift_jis");
  EXPECT_FALSE(xml::encodingForLabel("utf-9"));
  // Every encoding the table names can be decoded.
  for (const char* name : {"big5", "euc-jp", "euc-kr", "gb18030", "gbk", "ibm866", "iso-2022-jp", "koi8-u",
                           "macintosh", "shift_jis", "windows-874", "x-mac-cyrillic", "x-user-defined",
                           "iso-8859-8-i", "windows-1258", "utf-16be"}) {
    // Only the success of converting the ASCII text is checked, not its output.
    auto r = xml::toUtf8("abc", name);
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().message());
  }
}

}  // namespace
