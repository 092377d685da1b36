// The feeds: list made from an OPML file: what each outline gives, and what
// hostile files give (an error, or values the configuration reads back
// exactly).
#include <gtest/gtest.h>

#include "app/config/config.h"
#include "app/config/opml_import.h"

namespace {

// Wraps outline markup in a minimal OPML 2.0 envelope (version attribute, empty head, body), so
// each case spells out only its outlines.
std::string opml(const std::string& body) { return "<opml version=\"2.0\"><head/><body>" + body + "</body></opml>"; }

// The configuration made of the import, decoded as a run decodes it.
app::config decoded(const std::string& feeds) {
  // Prepends the two keys decodeConfig needs besides feeds, a from address and an inbound
  // directory, so the import's YAML is checked exactly as a run reads it.
  auto cfg = app::decodeConfig("from_addr: 1:23/456.7\ninbound_dir: .\n" + feeds);
  EXPECT_TRUE(cfg) << (cfg ? "" : cfg.error().message()) << "\n" << feeds;
  // On a failed decode the EXPECT above has already recorded the error and the YAML. An empty
  // config is returned so the caller's size check fails rather than dereferencing an error.
  return cfg ? std::move(*cfg) : app::config{};
}

TEST(OpmlImport, EachOutlineWithAFeedGivesAnEntry) {
  // Covers a folder outline holding feeds, a folder with no xmlUrl, a title beside text, an
  // escaped ampersand in a URL, blanks around a URL, two titles that give the same file name, and
  // an outline that has only xmlUrl.
  const std::string doc = opml(
      "<outline text='Tech'>"
      "<outline type='rss' text='Ars Technica - All content' xmlUrl='https://a.example/feed'/>"
      "<outline type='rss' title='Хабр' text='Habr' xmlUrl='https://habr.example/rss/?a=1&amp;b=2'/>"
      "</outline><outline text='a folder'/>"
      "<outline text='LWN.net' xmlUrl=' https://lwn.example/rss '/>"
      "<outline text='LWN net' xmlUrl='https://lwn.example/new'/>"
      "<outline xmlUrl='http://only.example:8080/x'/>");
  auto yaml = app::feedsFromOpml(doc, "f.opml", {.stateDir = "/var/lib/q", .echoPrefix = "news"});
  ASSERT_TRUE(yaml) << yaml.error().message();
  const app::config cfg = decoded(*yaml);
  struct Want {
    std::string url, timestampFile, echo;
  };
  // Rows follow document order. A usable title gives a lower-case, hyphen-joined file name and a
  // capitalised, dot-joined echo after the prefix. The Habr entry and the bare outline take their
  // names from the URL host instead. The second LWN feed's file gains "-2" while both echoes stay
  // NEWS.LWN.NET.
  const std::vector<Want> want{
      {"https://a.example/feed", "/var/lib/q/ars-technica-all-content.ts", "NEWS.ARS.TECHNICA.ALL.CONTENT"},
      {"https://habr.example/rss/?a=1&b=2", "/var/lib/q/habr-example.ts", "NEWS.HABR.EXAMPLE"},
      {"https://lwn.example/rss", "/var/lib/q/lwn-net.ts", "NEWS.LWN.NET"},
      {"https://lwn.example/new", "/var/lib/q/lwn-net-2.ts", "NEWS.LWN.NET"},
      {"http://only.example:8080/x", "/var/lib/q/only-example.ts", "NEWS.ONLY.EXAMPLE"},
  };
  ASSERT_EQ(cfg.Feeds.size(), want.size()) << *yaml;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(cfg.Feeds[i].Url, want[i].url) << i;
    EXPECT_EQ(cfg.Feeds[i].TimestampFile, want[i].timestampFile) << i;
    EXPECT_EQ(cfg.Feeds[i].Echo, want[i].echo) << i;
  }
  // The YAML must open with a comment giving the count and the source file, then "feeds:", then a
  // comment holding each entry's title as written.
  EXPECT_EQ(yaml->rfind("# 5 feeds from f.opml\nfeeds:\n  # Ars Technica - All content\n", 0), 0u) << *yaml;
}

TEST(OpmlImport, HostileFiles) {
  struct Case {
    std::string name, doc, error;  // error: "" when the import succeeds
  };
  // 5000 bytes, far past the 60-byte echo limit and the 80-byte path bound checked below.
  const std::string longTitle(5000, 'x');
  for (const Case& c : {
           Case{"not opml", "<rss><channel/></rss>", "f.opml: not an OPML file (the root element is <rss>)"},
           Case{"no element", "just text", "XML syntax error on line 1: no root element"},
           Case{"no feeds", opml("<outline text='a'/>"), "f.opml: no outline has an xmlUrl"},
           Case{"cut off", "<opml><body><outline xmlUrl='http://x/'", "XML syntax error on line 1: unexpected EOF"},
           Case{"unknown encoding", "<?xml version='1.0' encoding='x-none'?><opml/>", "x-none"},
           Case{"quotes, newlines and a comment", opml("<outline text='a&#10;b\" # c: d' xmlUrl='http://x/\"&#10;# e'/>"), ""},
           Case{"a long title", opml("<outline text='" + longTitle + "' xmlUrl='http://x/'/>"), ""},
           Case{"an entity bomb", "<!DOCTYPE opml [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;'>]>" +
                                      opml("<outline text='&b;' xmlUrl='http://x/&b;'/>"), ""},
       }) {
    // The prefix itself has blanks and the byte 0xFF, so the success checks below also show it is
    // reduced to "A.B." before use. No stateDir is given here.
    auto yaml = app::feedsFromOpml(c.doc, "f.opml", {.echoPrefix = "A B \xFF"});
    if (!c.error.empty()) {
      ASSERT_FALSE(yaml) << c.name << "\n" << *yaml;
      // The expected error is matched as a substring because the message may carry more context;
      // for the unknown encoding only the name "x-none" is required.
      EXPECT_NE(yaml.error().message().find(c.error), std::string::npos) << c.name << ": " << yaml.error().message();
      continue;
    }
    ASSERT_TRUE(yaml) << c.name << ": " << yaml.error().message();
    // The case with quotes, newlines and '#' passes only if the YAML decodes back to a single
    // feed, so the import must quote or escape such text.
    const app::config cfg = decoded(*yaml);
    ASSERT_EQ(cfg.Feeds.size(), 1u) << c.name << "\n" << *yaml;
    // Every echo byte must be printable ASCII other than the blank, that is 33 to 126.
    for (char ch : cfg.Feeds[0].Echo) EXPECT_TRUE(ch > 32 && ch < 127) << c.name;
    EXPECT_LE(cfg.Feeds[0].Echo.size(), 60u) << c.name;
    EXPECT_EQ(cfg.Feeds[0].Echo.rfind("A.B.", 0), 0u) << c.name;
    // Holds for the 5000-byte title and the expanded entity (50 letters per &b;) alike.
    EXPECT_LE(cfg.Feeds[0].TimestampFile.size(), 80u) << c.name;
  }
}

}  // namespace
