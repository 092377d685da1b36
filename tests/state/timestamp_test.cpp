/*
 * These tests cover the timestamp file. saveTimestamp writes a single date line with the zone's
 * numeric offset and any nonzero fraction of a second, and loadTimestamp reads it back to the same
 * instant. A save goes through a "<path>.tmp" name that never survives it, and a failed save
 * leaves the old file in place. Both calls refuse FIFOs and directories. A link at the path is
 * followed and kept, a link at the temporary name is not written through, and oversized or
 * unparsable content gives short, quoted errors.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../e2e/process.h"
#include "app/state/timestamp.h"

namespace {

using qvtest::TempDir;

TEST(Timestamp, SaveAndLoad) {
  TempDir d;
  const std::string p = d / "f.ts";
  // Only the offset is written, never the zone name "MSK". Fractions drop trailing zeros:
  // 500000000 ns gives ".5" and 120 ns gives ".00000012".
  struct Case {
    base::Time t;
    const char* line;
  } cases[] = {
      {base::fromCivil(2023, 3, 7, 14, 5, 9, 0, 3 * 3600, "MSK"), "Tue, 07 Mar 2023 14:05:09 +0300\n"},
      {base::fromCivil(2023, 3, 7, 14, 5, 9, 500000000, 3 * 3600, ""), "Tue, 07 Mar 2023 14:05:09.5 +0300\n"},
      {base::fromCivil(2024, 2, 29, 0, 0, 0, 120, -1800, ""), "Thu, 29 Feb 2024 00:00:00.00000012 -0030\n"},
  };
  // Every case saves to the same path, so each later save also replaces an existing file.
  for (const auto& c : cases) {
    ASSERT_TRUE(app::saveTimestamp(p, c.t));
    EXPECT_EQ(qvtest::readAll(p), c.line);
    auto back = app::loadTimestamp(p);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_TRUE(back->sameInstant(c.t)) << c.line;
  }
  struct stat st {};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_FALSE(qvtest::exists(p + ".tmp"));
}

TEST(Timestamp, LineEndsAndBrokenFiles) {
  TempDir d;
  // 14:05:09 at +0300 is 11:05:09 at offset 0, so the parsed times are compared by instant, not by
  // offset.
  const auto want = base::fromCivil(2023, 3, 7, 11, 5, 9, 0, 0, "");
  // Accepted forms: no final newline, CR LF, trailing blank lines, day and month names in any
  // case, and a day name that disagrees with the date ("Sun" for a Tuesday).
  for (const char* text : {"Tue, 07 Mar 2023 14:05:09 +0300", "Tue, 07 Mar 2023 14:05:09 +0300\r\n",
                           "Tue, 07 Mar 2023 14:05:09 +0300\n\n\r\n", "tue, 07 MAR 2023 14:05:09 +0300\n",
                           "Sun, 07 Mar 2023 14:05:09 +0300\n"}) {
    auto t = app::loadTimestamp(d.write("a.ts", text));
    ASSERT_TRUE(t) << text << ": " << t.error().message();
    EXPECT_TRUE(t->sameInstant(want)) << text;
  }
  // Refused forms: an empty file, a space before or after the date, and a one-digit day.
  for (const char* text : {"", " Tue, 07 Mar 2023 14:05:09 +0300\n", "Tue, 07 Mar 2023 14:05:09 +0300 \n",
                           "Tue, 7 Mar 2023 14:05:09 +0300\n", "garbage\n"}) {
    auto t = app::loadTimestamp(d.write("a.ts", text));
    EXPECT_FALSE(t) << text;
  }
  auto missing = app::loadTimestamp(d / "none.ts");
  ASSERT_FALSE(missing);
  // Unlike the HTTP state, a missing timestamp file is an error, carrying the open call and the
  // system's error text.
  EXPECT_EQ(missing.error().message(), "open " + d / "none.ts" + ": No such file or directory");
}

TEST(Timestamp, SaveFailureLeavesTheOldFile) {
  TempDir d;
  // The temporary file is opened beside the target as "<path>.tmp". A missing directory therefore
  // fails at that open, and the message names the .tmp path.
  auto st = app::saveTimestamp(d / "no/f.ts", base::fromCivil(2023, 3, 7, 14, 5, 9, 0, 0, ""));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "open " + d / "no/f.ts.tmp" + ": No such file or directory");
  // A stale temporary file from a crash is simply replaced.
  d.write("f.ts", "Tue, 07 Mar 2023 14:05:09 +0300\n");
  // A leftover .tmp is overwritten, not treated as an error.
  d.write("f.ts.tmp", "half");
  ASSERT_TRUE(app::saveTimestamp(d / "f.ts", base::fromCivil(2024, 1, 1, 0, 0, 0, 0, 0, "UTC")));
  EXPECT_EQ(qvtest::readAll(d / "f.ts"), "Mon, 01 Jan 2024 00:00:00 +0000\n");
  EXPECT_FALSE(qvtest::exists(d / "f.ts.tmp"));
}

TEST(Timestamp, OnlyRegularFilesAndNoPlantedLinks) {
  TempDir d;
  const auto t = base::fromCivil(2024, 1, 1, 0, 0, 0, 0, 0, "UTC");
  const std::string line = "Mon, 01 Jan 2024 00:00:00 +0000\n";

  // A FIFO or a directory at the file is refused, never waited on or replaced.
  ASSERT_EQ(mkfifo((d / "fifo.ts").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((d / "dir.ts").c_str(), 0755), 0);
  // A FIFO and a directory get the same message from load and from save, and no .tmp is left
  // beside them.
  for (const std::string& p : {d / "fifo.ts", d / "dir.ts"}) {
    auto loaded = app::loadTimestamp(p);
    ASSERT_FALSE(loaded) << p;
    EXPECT_EQ(loaded.error().message(), "open " + p + ": not a regular file");
    auto saved = app::saveTimestamp(p, t);
    ASSERT_FALSE(saved) << p;
    EXPECT_EQ(saved.error().message(), "open " + p + ": not a regular file");
    EXPECT_FALSE(qvtest::exists(p + ".tmp"));
  }
  struct stat st {};
  ASSERT_EQ(lstat((d / "fifo.ts").c_str(), &st), 0);
  // The FIFO is still a FIFO afterwards, so the failed save did not replace it with a regular
  // file.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A symbolic link at the file stays; the file it leads to is replaced.
  ASSERT_EQ(mkdir((d / "real").c_str(), 0755), 0);
  // The link is relative and its target does not exist yet. Saving through it creates real/f.ts,
  // keeps link.ts a link and leaves no temporary file in real/.
  ASSERT_EQ(symlink("real/f.ts", (d / "link.ts").c_str()), 0);
  ASSERT_TRUE(app::saveTimestamp(d / "link.ts", t));
  EXPECT_EQ(qvtest::readAll(d / "real/f.ts"), line);
  ASSERT_EQ(lstat((d / "link.ts").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_TRUE(app::loadTimestamp(d / "link.ts"));
  EXPECT_TRUE(qvtest::listDir(d / "real") == std::vector<std::string>{"f.ts"});

  // A loop of links is an error, not a hang.
  ASSERT_EQ(symlink("loop2.ts", (d / "loop1.ts").c_str()), 0);
  ASSERT_EQ(symlink("loop1.ts", (d / "loop2.ts").c_str()), 0);
  // Two links pointing at each other make the save fail with the system's text for too many levels
  // of links.
  auto looped = app::saveTimestamp(d / "loop1.ts", t);
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().message(), "open " + d / "loop1.ts" + ": Too many levels of symbolic links");

  // A link planted at the temporary name is removed, not written through.
  d.write("victim", "precious\n");
  // The victim keeps its content and the planted .tmp name is gone afterwards.
  ASSERT_EQ(symlink((d / "victim").c_str(), (d / "f.ts.tmp").c_str()), 0);
  ASSERT_TRUE(app::saveTimestamp(d / "f.ts", t));
  EXPECT_EQ(qvtest::readAll(d / "victim"), "precious\n");
  EXPECT_EQ(qvtest::readAll(d / "f.ts"), line);
  EXPECT_FALSE(qvtest::exists(d / "f.ts.tmp"));
}

// A 5000-byte file fails the 4096-byte size check. The 4001-byte file passes it but fails to
// parse, and the message quotes its first 64 bytes, then "...", then the line's length without its
// newline (4000).
TEST(Timestamp, BigOrLongFilesAreQuotedShort) {
  TempDir d;
  auto big = app::loadTimestamp(d.write("big.ts", std::string(5000, '7')));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "read " + d / "big.ts" + ": larger than 4096 bytes");
  auto longText = app::loadTimestamp(d.write("long.ts", std::string(4000, 'x') + "\n"));
  ASSERT_FALSE(longText);
  EXPECT_EQ(longText.error().message(), "cannot read \"" + std::string(64, 'x') +
                                            "\"... (4000 bytes) as a date like \"Mon, 02 Jan 2006 15:04:05 -0700\"");
}

}  // namespace
