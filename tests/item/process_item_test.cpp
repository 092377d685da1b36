// The feed's layout settings reach the renderer.
#include "app/item/process_item.h"

#include <gtest/gtest.h>

namespace {

TEST(PrepareItem, RendersWithTheFeedsLayout) {
  feeds::Item item;
  item.title = "t";
  item.description =
      "<p><i>Klein</i>: one two three four five six seven eight nine ten eleven twelve</p>"
      "<ol><li>a</li></ol>";
  struct Case {
    bool tidy;
    std::int64_t wrap;
    const char* text;
  } cases[] = {
      {false, 0, "Klein : one two three four five six seven eight nine ten eleven twelve\n\n* a"},
      {true, 0, "Klein: one two three four five six seven eight nine ten eleven twelve\n\n1. a"},
      {true, 30, "Klein: one two three four five\nsix seven eight nine ten\neleven twelve\n\n1. a"},
      {false, 30, "Klein : one two three four\nfive six seven eight nine ten\neleven twelve\n\n* a"},
  };
  for (const Case& c : cases) {
    app::configFeed feed;
    feed.tidy = c.tidy;
    feed.wrap = c.wrap;
    EXPECT_EQ(app::prepareItem(feed, item, nullptr).text, c.text) << c.tidy << " " << c.wrap;
  }
}

}  // namespace
