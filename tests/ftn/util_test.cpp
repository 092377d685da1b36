/*
 * Tests renameExcl, a move that never replaces whatever already occupies the target, and
 * linkAndUnlink, the fallback built on a hard link. Both return an expected holding a bool: false
 * when the file moved, true when the target already existed and nothing moved; an error carries
 * the failing call and its paths. Each test works in its own ScratchDir, and the race test checks
 * that concurrent moves to one name let exactly one through without losing any source.
 */
#include "ftn/util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/ftn/scratch.h"

namespace ftn {
namespace {

using ftntest::ScratchDir;
using ftntest::slurp;
using ftntest::writeFile;

TEST(RenameExcl, MovesWhenTheTargetIsFree) {
  ScratchDir d;
  ASSERT_TRUE(writeFile(d / "a", "payload"));
  auto r = renameExcl(d / "a", d / "b");
  ASSERT_TRUE(r) << r.error().message();
  // false means the target was free and the file moved.
  EXPECT_FALSE(*r);
  EXPECT_EQ(slurp(d / "b"), "payload");
  // A move leaves nothing under the old name.
  EXPECT_NE(::access((d / "a").c_str(), F_OK), 0);
}

TEST(RenameExcl, AnythingUnderTheTargetIsLeftAlone) {
  ScratchDir d;
  ASSERT_TRUE(writeFile(d / "file", "theirs"));
  ASSERT_EQ(::mkdir((d / "dir").c_str(), 0755), 0);
  // A symlink to a missing name still occupies the target, so it must count as taken and stay as
  // it is.
  ASSERT_EQ(::symlink("nowhere", (d / "dangling").c_str()), 0);
  for (const char* target : {"file", "dir", "dangling"}) {
    SCOPED_TRACE(target);
    // The source is written again for every target: a move that wrongly went through would have
    // taken it away.
    ASSERT_TRUE(writeFile(d / "src", "mine"));
    auto r = renameExcl(d / "src", d / target);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(*r);
    EXPECT_EQ(slurp(d / "src"), "mine");
  }
  EXPECT_EQ(slurp(d / "file"), "theirs");
}

TEST(RenameExcl, Errors) {
  ScratchDir d;
  auto missing = renameExcl(d / "nope", d / "b");
  ASSERT_FALSE(missing);
  // A missing source comes back as the rename's own error, naming both paths.
  EXPECT_EQ(missing.error().message(), "rename " + (d / "nope") + " " + (d / "b") + ": No such file or directory");

  ASSERT_TRUE(writeFile(d / "f", "x"));
  // A status query that fails for another reason than a missing name.
  auto notDir = renameExcl(d / "f", d / "f/sub");
  ASSERT_FALSE(notDir);
  // Here the error names stat and the target: "f" is a regular file, so "f/sub" fails with
  // ENOTDIR, not ENOENT, and is not taken as free.
  EXPECT_EQ(notDir.error().message(), "stat " + (d / "f/sub") + ": Not a directory");
}

TEST(RenameExcl, LinkFallbackNeverReplaces) {
  ScratchDir d;
  ASSERT_TRUE(writeFile(d / "a", "mine"));
  ASSERT_TRUE(writeFile(d / "taken", "theirs"));
  // A hard link fails when the name already exists, so this path never overwrites; only after a
  // link succeeds is the source unlinked.
  auto r = linkAndUnlink(d / "a", d / "taken");
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  EXPECT_EQ(slurp(d / "taken"), "theirs");
  r = linkAndUnlink(d / "a", d / "b");
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(slurp(d / "b"), "mine");
  EXPECT_NE(::access((d / "a").c_str(), F_OK), 0);
}

// Many threads move their own file to one target at the same moment: one
// wins, every other learns that the target exists, and no file is lost.
TEST(RenameExcl, RaceForOneTarget) {
  ScratchDir d;
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    const std::string target = d / ("t" + std::to_string(round));
    for (int t = 0; t < kThreads; ++t) ASSERT_TRUE(writeFile(d / ("s" + std::to_string(t)), std::to_string(t)));
    // Every thread spins until go is set, so the renameExcl calls start as close together as
    // possible.
    std::atomic<bool> go{false};
    std::atomic<int> moved{0}, existed{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value so each thread moves its own source; everything else is shared by
      // reference.
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        auto r = renameExcl(d / ("s" + std::to_string(t)), target);
        if (!r) ++failed;
        else if (*r) ++existed;
        else ++moved;
      });
    }
    go = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(moved.load(), 1);
    EXPECT_EQ(existed.load(), kThreads - 1);
    int left = 0;
    // Every loser's source must still exist: kThreads - 1 of the s files remain, the winner's
    // having become the target.
    for (int t = 0; t < kThreads; ++t) left += ::access((d / ("s" + std::to_string(t))).c_str(), F_OK) == 0;
    EXPECT_EQ(left, kThreads - 1);
  }
}

}  // namespace
}  // namespace ftn
