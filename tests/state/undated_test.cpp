// Items: their identifiers. The expected hashes
// were computed with Python's hashlib.
#include <gtest/gtest.h>

#include "../e2e/process.h"
#include "app/feed/fetch.h"
#include "app/state/undated.h"

namespace {

using qvtest::TempDir;

// The expected id of a hashed item is the "sha256:" prefix followed by the given hex digest.
std::string sha(const char* hex) { return std::string("sha256:") + hex; }

// undatedId takes the first non-empty of guid, then link, then a hash of title and description.
// The two "kept apart" cases hash differently, so "T" as title and "T" as description do not give
// the same input.
TEST(UndatedId, GuidThenLinkThenHashOfTitleAndDescription) {
  const std::string x256(256, 'x');
  struct Case {
    const char* name;
    std::string title, description, link, guid;
    std::string id;
  } cases[] = {
      {"guid first", "T", "D", "http://h/1", "g1", "g1"},
      {"then the link", "T", "D", "http://h/1", "", "http://h/1"},
      {"then title and description", "T", "D", "", "",
       sha("a6b6077d57230cee722c173da4d6bd22fc45203963e6a28f10a326569b44228f")},
      {"title and description kept apart (1)", "T", "", "", "",
       sha("766caa663e1025b9accd7ededd24fbc8193180e028eedae2f41d6bb0b1d36468")},
      {"title and description kept apart (2)", "", "T", "", "",
       sha("fca780663c6e21689cad37c3a42e755804e0ed9162a4ce08e2dc08b19ccaae80")},
      {"non-ASCII as it is", "", "", "", "Ünïcode – ок", "Ünïcode – ок"},
      {"256 bytes as they are", "", "", "", x256, x256},
      // Hashed: what cannot stand as one line of the file as it is.
      {"line feed", "", "", "", "a\nb", sha("7e18f737311b2dc3b2f269dd78396b0351f14fb66efa879f768cb23181883c78")},
      {"carriage return in a link", "", "", "a\rb", "",
       sha("af9081672dd5ef3247a30c2db5b0dafcc9bcf981a26aefb3c55d210d43fcc14e")},
      {"over 256 bytes", "", "", "", x256 + "x",
       sha("15eb95a462ee20bd91a415ae2d4aed341288186ddaa2b37908f7d592f0c3f85f")},
      {"looks like a hash", "", "", "", "sha256:abc",
       sha("67e9bc3cfd2163c2978358dfe00d2f912cd4ee0c99f077c3583b39b48aebb124")},
      {"not UTF-8", "", "", "", "\xff", sha("a8100ae6aa1940d0b663bb31cd466142ebbdbd5187131b92d93818987832eb89")},
      {"line separator", "", "", "", "line\u2028sep",
       sha("3539579a64d65bf0cb44d70dac3bc2ca6de1e33e55667e7804edff5a8ac409fa")},
  };
  // A value is used as it is only when it fits one line of the seen file: at most 256 bytes, valid
  // UTF-8, no CR, LF or line separator, and not already starting with "sha256:". Any other value
  // is replaced by its hash.
  for (const auto& c : cases) {
    feeds::Item item;
    item.title = c.title;
    item.description = c.description;
    item.link = c.link;
    item.guid = c.guid;
    EXPECT_EQ(app::undatedId(item), c.id) << c.name;
  }
}

// A deferred description is hashed as the reader gives it (its markup with
// the document's own escapes undone), as an eager one.
TEST(UndatedId, DeferredDescriptionIsHashedAsItsText) {
  // The parser undoes one level of escaping, so "&amp;amp;" reaches the hash as "&amp;". The id is
  // the same as for an item built directly with that description text.
  auto fetched = feeds::parseFeed(
      "http://x/",
      "<rss version=\"2.0\"><channel><item><title>Only a title</title>"
      "<description>Text &amp;amp; more</description></item></channel></rss>",
      {.keepUndated = true});
  ASSERT_TRUE(fetched) << fetched.error().message();
  ASSERT_EQ(fetched->items.size(), 1u);
  EXPECT_EQ(app::undatedId(fetched->items[0]),
            sha("d7985574f2d8d9c018202347155b433a36708746c584ee122e4a92b80097c1bc"));
}

// The feed reader keeps undated items only when asked, after the dated ones
// (sorted) and in the feed's order.
TEST(UndatedId, UndatedItemsFollowTheDatedOnes) {
  // U1 has no pubDate and U2 has one that does not parse, so both count as undated.
  const std::string body =
      "<rss version=\"2.0\"><channel>"
      "<item><title>U1</title></item>"
      "<item><title>D2</title><pubDate>Tue, 06 Jan 2026 00:00:00 +0000</pubDate></item>"
      "<item><title>U2</title><pubDate>not a date</pubDate></item>"
      "<item><title>D1</title><pubDate>Mon, 05 Jan 2026 00:00:00 +0000</pubDate></item>"
      "</channel></rss>";
  // Without keepUndated, the first undated item fails the whole parse, and the error names it by
  // title.
  auto refused = feeds::parseFeed("http://x/", body);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "unknown publish datetime for http://x/ feed, item U1");
  auto kept = feeds::parseFeed("http://x/", body, {.keepUndated = true});
  ASSERT_TRUE(kept) << kept.error().message();
  std::vector<std::string> titles;
  for (const auto& it : kept->items) titles.push_back(it.title + (it.publishedTime ? "" : " undated"));
  // The dated items come first, sorted by time (D1 on 5 Jan before D2 on 6 Jan), then the undated
  // ones in feed order.
  EXPECT_EQ(titles, (std::vector<std::string>{"D1", "D2", "U1 undated", "U2 undated"}));
}

}  // namespace
