// The record of a new item that the choice of new items (new_items.h) hands
// to the run and takes back once the item is handled.
#pragma once

#include <string>
#include <string_view>

#include "app/feed/item.h"
#include "base/time.h"

namespace app {

// One new item of a feed, as pick() hands it out: an owned record, valid
// while the feed's items are. The choice never changes the feed's items.
struct NewItem {
  const feeds::Item* item = nullptr;  // the feed's item
  base::Time date;                    // its date; an undated item's is the run's start
  // The item's identity (app/state/undated.h): set for every item chosen by
  // identity and for undated ones; an undated item's MSGID is made from it.
  std::string identity;
  bool undated = false;  // dated with the run's start

  // The identity an article's MSGID is seeded with: empty for a dated item.
  std::string_view msgidSeed() const { return undated ? std::string_view(identity) : std::string_view(); }
};

}  // namespace app
