// The seen file: its lines read and written, the forms written before the
// first line named the cover, and its bounds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../e2e/process.h"
#include "app/state/seen_file.h"

namespace {

using qvtest::TempDir;

// The entries as "id|time|link" lines.
std::vector<std::string> lines(const app::SeenFile& f) {
  std::vector<std::string> out;
  for (const auto& e : f.entries) out.push_back(e.id + "|" + std::to_string(e.lastFound) + "|" + e.link);
  return out;
}

TEST(SeenFile, SaveAndLoad) {
  TempDir d;
  const std::string p = d / "f.ts.seen";
  auto none = app::loadSeenFile(p);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_FALSE(none->exists);
  EXPECT_TRUE(none->entries.empty());
  EXPECT_EQ(*app::countSeen(p), 0u);

  for (const auto cover : {app::SeenCover::kEveryItem, app::SeenCover::kByDate}) {
    app::SeenFile f{.exists = true, .cover = cover};
    f.entries = {{"g1", "http://h/1", 1767225600}, {"http://h/2 with a blank", "", 5}, {"Ünïcode", "", -1}};
    ASSERT_TRUE(app::saveSeenFile(p, f));
    EXPECT_EQ(qvtest::readAll(p), std::string(cover == app::SeenCover::kEveryItem
                                                  ? "# quorvane seen items 2: every item\n"
                                                  : "# quorvane seen items 2: by date\n") +
                                      "g1\t1767225600\thttp://h/1\nhttp://h/2 with a blank\t5\nÜnïcode\t0\n");
    EXPECT_FALSE(qvtest::exists(p + ".tmp"));
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    auto back = app::loadSeenFile(p);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->exists);
    EXPECT_EQ(back->cover, cover);
    EXPECT_EQ(lines(*back), (std::vector<std::string>{"g1|1767225600|http://h/1", "http://h/2 with a blank|5|",
                                                      "Ünïcode|0|"}));
    EXPECT_EQ(*app::countSeen(p), 3u);
  }
}

// Files written before the first line named the cover are read as they
// were meant: every item's identities with times, or undated items alone.
TEST(SeenFile, EarlierForms) {
  using app::SeenCover;
  struct Case {
    const char* name;
    std::string text;
    SeenCover cover;
    std::vector<std::string> entries;
  } cases[] = {
      {"identities with times", "g1\t1767225600\nhttp://h/2\t5\n", SeenCover::kEveryItem,
       {"g1|1767225600|", "http://h/2|5|"}},
      {"identities of undated items alone", "u-1\nhttp://h/u2\n", SeenCover::kByDate, {"u-1|-1|", "http://h/u2|-1|"}},
      {"hand-edited: CR LF, empty lines, a time that cannot be read, no final line feed",
       "u-1\r\n\nhttp://h/u2\nx\tsoon\r\n\t7\ny\t-3", SeenCover::kEveryItem,
       {"u-1|-1|", "http://h/u2|-1|", "x|-1|", "y|-1|"}},
      {"an empty file, written for a feed without items", "", SeenCover::kEveryItem, {}},
      {"the first line only names the cover", "# quorvane seen items 2: by date\n", SeenCover::kByDate, {}},
      {"a line like it further down is an identity", "a\t1\n# quorvane seen items 2: by date\n",
       SeenCover::kEveryItem, {"a|1|", "# quorvane seen items 2: by date|-1|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    auto f = app::loadSeenFile(d.write("f.ts.seen", c.text));
    ASSERT_TRUE(f) << f.error().message();
    EXPECT_TRUE(f->exists);
    EXPECT_EQ(f->cover, c.cover);
    EXPECT_EQ(lines(*f), c.entries);
  }
}

// Any file up to the limit is read, whatever the number of its lines; a
// larger one, or one that is no regular file, is an error. A link is
// followed and kept; a link planted at the temporary name is not written
// through.
TEST(SeenFile, Bounds) {
  TempDir d;
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "http://example.org/a/rather/long/path/to/item/" + std::to_string(i) + "\t1\n";
  ASSERT_GT(many.size(), 4u << 20);
  auto big = app::countSeen(d.write("many.seen", many));
  ASSERT_TRUE(big) << big.error().message();
  EXPECT_EQ(*big, 100000u);

  auto over = app::loadSeenFile(d.write("big.seen", std::string(app::kMaxSeenFileBytes + 1, 'x')));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "read " + d / "big.seen" + ": larger than 67108864 bytes");

  ASSERT_EQ(mkfifo((d / "fifo.seen").c_str(), 0644), 0);
  auto fifo = app::loadSeenFile(d / "fifo.seen");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message(), "open " + d / "fifo.seen" + ": not a regular file");
  auto saved = app::saveSeenFile(d / "fifo.seen", {});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "open " + d / "fifo.seen" + ": not a regular file");

  ASSERT_EQ(symlink("real.seen", (d / "link.seen").c_str()), 0);
  d.write("victim", "precious\n");
  ASSERT_EQ(symlink((d / "victim").c_str(), (d / "real.seen.tmp").c_str()), 0);
  ASSERT_TRUE(app::saveSeenFile(d / "link.seen", {.exists = true, .entries = {{"a", "", 1}}}));
  EXPECT_EQ(qvtest::readAll(d / "real.seen"), "# quorvane seen items 2: by date\na\t1\n");
  EXPECT_EQ(qvtest::readAll(d / "victim"), "precious\n");
  struct stat st {};
  ASSERT_EQ(lstat((d / "link.seen").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(qvtest::exists(d / "real.seen.tmp"));
}

}  // namespace
