// The feed's layout settings, and in the tidy layout the item's link, reach
// the renderer; the tidy layout's subjects and enclosure lines.
#include "app/item/process_item.h"

#include <gtest/gtest.h>

#include "app/item/enclosures.h"
#include "app/item/subject.h"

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

// Subjects: the classic layout keeps the title as it is; the tidy one trims
// and collapses it, and gives an item without a title the first words of its
// text (a podcast's episode notes), else its link.
TEST(PrepareItem, TidySubjects) {
  const std::string notes =
      "<p>In this episode we talk with the sysop of a busy hub about tossers, "
      "areafix and the future of echomail.</p>";
  struct Case {
    const char* what;
    std::string title, description, link;
    bool tidy;
    std::string subj;
  } const cases[] = {
      {"classic: as the feed has it", "  Two\u00A0 blanks \n", "", "", false, "  Two\u00A0 blanks \n"},
      {"classic: no title, no subject", "", notes, "", false, ""},
      {"tidy: trimmed and collapsed", "  Two\u00A0 blanks \n\tand a tab ", "", "", true, "Two blanks and a tab"},
      {"tidy: no title, the first words of the text", "", notes, "", true,
       "In this episode we talk with the sysop of a busy hub about tossers..."},
      {"tidy: a blank title counts as none", " \n ", "<p>Short notes.</p>", "", true, "Short notes."},
      {"tidy: no title and no text, the link", "", "", "http://h/ep/12", true, "http://h/ep/12"},
  };
  for (const Case& c : cases) {
    feeds::Item item;
    item.title = c.title;
    item.description = c.description;
    item.link = c.link;
    app::configFeed feed;
    feed.tidy = c.tidy;
    EXPECT_EQ(app::prepareItem(feed, item, nullptr).subj, c.subj) << c.what;
  }
}

// A podcast item without a title: its enclosure follows the text in the tidy
// layout, each address once, with type and size when given.
TEST(PrepareItem, EnclosureLines) {
  feeds::Item item;
  item.description = "<p>Episode 12: the hub.</p>";
  item.enclosures = {{"https://cdn.example/ep12.mp3", "audio/mpeg", 24'312'001},
                     {"https://cdn.example/ep12.mp3", "audio/mpeg", 24'312'001},
                     {"https://cdn.example/ep12.ogg", "", 0},
                     {"https://cdn.example/ep12.txt", "text/plain", 0},
                     {"https://cdn.example/ep12.m4a", "", 2'400'000}};
  app::configFeed feed;
  EXPECT_EQ(app::prepareItem(feed, item, nullptr).text, "Episode 12: the hub.");
  feed.tidy = true;
  const app::PreparedItem p = app::prepareItem(feed, item, nullptr);
  EXPECT_EQ(p.text,
            "Episode 12: the hub.\n\n"
            "Enclosure: https://cdn.example/ep12.mp3 (audio/mpeg, 24 MB)\n"
            "Enclosure: https://cdn.example/ep12.ogg\n"
            "Enclosure: https://cdn.example/ep12.txt (text/plain)\n"
            "Enclosure: https://cdn.example/ep12.m4a (2.4 MB)");
  EXPECT_EQ(p.subj, "Episode 12: the hub.");
  // Without any text the lines are the text.
  item.description.clear();
  item.enclosures.resize(1);
  EXPECT_EQ(app::prepareItem(feed, item, nullptr).text,
            "Enclosure: https://cdn.example/ep12.mp3 (audio/mpeg, 24 MB)");
}

TEST(EnclosureSize, DecimalUnits) {
  struct Case {
    std::int64_t bytes;
    const char* shown;
  } const cases[] = {{1, "1 byte"},          {999, "999 bytes"},       {1000, "1.0 KB"},
                     {9'949, "9.9 KB"},       {9'950, "10 KB"},         {999'499, "999 KB"},
                     {999'500, "1.0 MB"},     {24'312'001, "24 MB"},    {1'500'000'000, "1.5 GB"}};
  for (const Case& c : cases) EXPECT_EQ(app::enclosureSize(c.bytes), c.shown) << c.bytes;
}

}  // namespace
