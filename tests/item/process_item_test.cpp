// The feed's layout settings, and in the tidy layout the item's link, reach
// the renderer.
#include "app/item/process_item.h"

#include <gtest/gtest.h>

namespace {

TEST(PrepareItem, RendersWithTheFeedsLayout) {
  feeds::Item item;
  item.title = "t";
  item.link = "https://blog.example/p/1";
  item.description =
      "<p><i>Klein</i>: one two three four five six seven eight nine ten eleven twelve</p>"
      "<ol><li>a</li></ol><p><a href=\"https://blog.example/p/1#more\">More</a></p>";
  struct Case {
    bool tidy;
    std::int64_t wrap;
    const char* text;
  } cases[] = {
      {false, 0,
       "Klein : one two three four five six seven eight nine ten eleven twelve\n\n* a\n\n"
       "More ( https://blog.example/p/1#more )"},
      {true, 0, "Klein: one two three four five six seven eight nine ten eleven twelve\n\n1. a\n\nMore"},
      {true, 30, "Klein: one two three four five\nsix seven eight nine ten\neleven twelve\n\n1. a\n\nMore"},
      {false, 30,
       "Klein : one two three four\nfive six seven eight nine ten\neleven twelve\n\n* a\n\nMore\n"
       "( https://blog.example/p/1#more )"},
  };
  for (const Case& c : cases) {
    app::configFeed feed;
    feed.tidy = c.tidy;
    feed.wrap = c.wrap;
    EXPECT_EQ(app::prepareItem(feed, item, nullptr).text, c.text) << c.tidy << " " << c.wrap;
  }
}

}  // namespace
