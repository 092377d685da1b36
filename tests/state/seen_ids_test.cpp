// The seen file of the choice by identity: its lines, read and written.
#include <gtest/gtest.h>

#include "../e2e/process.h"
#include "app/state/seen_ids.h"

namespace {

using qvtest::TempDir;

TEST(SeenIds, SaveLoadAndTheLinesOfUndatedItems) {
  TempDir d;
  const std::string p = d / "f.ts.seen";
  auto none = app::loadSeenIds(p);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_TRUE(none->ids.empty());
  EXPECT_FALSE(none->complete);

  ASSERT_TRUE(app::saveSeenIds(p, {{"g1", 1767225600}, {"http://h/2 with a blank", 5}, {"Ünïcode", -1}}));
  EXPECT_EQ(qvtest::readAll(p), "g1\t1767225600\nhttp://h/2 with a blank\t5\nÜnïcode\t0\n");
  EXPECT_FALSE(qvtest::exists(p + ".tmp"));
  auto back = app::loadSeenIds(p);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->complete);
  ASSERT_EQ(back->ids.size(), 3u);
  EXPECT_EQ(back->ids[1].id, "http://h/2 with a blank");
  EXPECT_EQ(back->ids[1].lastFound, 5);
  EXPECT_EQ(back->ids[2].lastFound, 0);

  // A file of undated items alone: identities without a time. A time that
  // cannot be read is unknown; CR LF ends and empty lines are taken.
  d.write("f.ts.seen", "u-1\r\n\nhttp://h/u2\nx\tsoon\r\n");
  auto old = app::loadSeenIds(p);
  ASSERT_TRUE(old);
  ASSERT_EQ(old->ids.size(), 3u);
  EXPECT_EQ(old->ids[0].id, "u-1");
  EXPECT_EQ(old->ids[0].lastFound, -1);
  EXPECT_EQ(old->ids[2].id, "x");
  EXPECT_EQ(old->ids[2].lastFound, -1);
  EXPECT_TRUE(old->complete);
  d.write("f.ts.seen", "u-1\nu-2\n");
  EXPECT_FALSE(app::loadSeenIds(p)->complete);
  // An empty file is one written for a feed without items.
  d.write("f.ts.seen", "");
  EXPECT_TRUE(app::loadSeenIds(p)->complete);
}

}  // namespace
