// Undated items: their identifiers and the seen file. The expected hashes
// were computed with Python's hashlib.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../e2e/process.h"
#include "app/feed/fetch.h"
#include "app/state/undated.h"

namespace {

using qvtest::TempDir;

std::string sha(const char* hex) { return std::string("sha256:") + hex; }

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
  const std::string body =
      "<rss version=\"2.0\"><channel>"
      "<item><title>U1</title></item>"
      "<item><title>D2</title><pubDate>Tue, 06 Jan 2026 00:00:00 +0000</pubDate></item>"
      "<item><title>U2</title><pubDate>not a date</pubDate></item>"
      "<item><title>D1</title><pubDate>Mon, 05 Jan 2026 00:00:00 +0000</pubDate></item>"
      "</channel></rss>";
  auto refused = feeds::parseFeed("http://x/", body);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "unknown publish datetime for http://x/ feed, item U1");
  auto kept = feeds::parseFeed("http://x/", body, {.keepUndated = true});
  ASSERT_TRUE(kept) << kept.error().message();
  std::vector<std::string> titles;
  for (const auto& it : kept->items) titles.push_back(it.title + (it.publishedTime ? "" : " undated"));
  EXPECT_EQ(titles, (std::vector<std::string>{"D1", "D2", "U1 undated", "U2 undated"}));
}

TEST(SeenFile, SaveLoadAndLineEnds) {
  TempDir d;
  const std::string p = d / "f.ts.seen";
  auto none = app::loadSeen(p);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_TRUE(none->empty());

  ASSERT_TRUE(app::saveSeen(p, {"g1", "http://h/2", "Ünïcode"}));
  EXPECT_EQ(qvtest::readAll(p), "g1\nhttp://h/2\nÜnïcode\n");
  struct stat st {};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_FALSE(qvtest::exists(p + ".tmp"));
  auto back = app::loadSeen(p);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (std::vector<std::string>{"g1", "http://h/2", "Ünïcode"}));

  // Edited by hand: CR LF line ends, empty lines, no final line feed.
  d.write("f.ts.seen", "a\r\n\n\nb\r\nc");
  EXPECT_EQ(*app::loadSeen(p), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(SeenFile, BoundsAndTheRulesOfTheTimestampFile) {
  TempDir d;
  auto big = app::loadSeen(d.write("big.seen", std::string(app::kMaxSeenFileBytes + 1, 'x')));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "read " + d / "big.seen" + ": larger than 1052672 bytes");

  // Only a regular file is read or replaced; a link is followed and kept;
  // a link planted at the temporary name is not written through.
  ASSERT_EQ(mkfifo((d / "fifo.seen").c_str(), 0644), 0);
  auto fifo = app::loadSeen(d / "fifo.seen");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message(), "open " + d / "fifo.seen" + ": not a regular file");
  auto saved = app::saveSeen(d / "fifo.seen", {"a"});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "open " + d / "fifo.seen" + ": not a regular file");

  ASSERT_EQ(symlink("real.seen", (d / "link.seen").c_str()), 0);
  d.write("victim", "precious\n");
  ASSERT_EQ(symlink((d / "victim").c_str(), (d / "real.seen.tmp").c_str()), 0);
  ASSERT_TRUE(app::saveSeen(d / "link.seen", {"a"}));
  EXPECT_EQ(qvtest::readAll(d / "real.seen"), "a\n");
  EXPECT_EQ(qvtest::readAll(d / "victim"), "precious\n");
  struct stat st {};
  ASSERT_EQ(lstat((d / "link.seen").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(qvtest::exists(d / "real.seen.tmp"));
}

// The next file: the feed's identifiers first, then the others most recent
// first, each once, at most kMaxSeenIds.
TEST(SeenFile, NextKeepsTheFeedsAndTheMostRecentOthers) {
  using V = std::vector<std::string>;
  EXPECT_EQ(app::nextSeen({"c", "a"}, {"a", "b", "c", "d"}), (V{"c", "a", "b", "d"}));
  EXPECT_EQ(app::nextSeen({}, {"a", "b"}), (V{"a", "b"}));

  V before;
  for (std::size_t i = 0; i < app::kMaxSeenIds; ++i) before.push_back("old-" + std::to_string(i));
  V next = app::nextSeen({"new", "old-7"}, before);
  ASSERT_EQ(next.size(), app::kMaxSeenIds);
  EXPECT_EQ(V(next.begin(), next.begin() + 4), (V{"new", "old-7", "old-0", "old-1"}));
  EXPECT_EQ(next.back(), "old-" + std::to_string(app::kMaxSeenIds - 2));
}

}  // namespace
