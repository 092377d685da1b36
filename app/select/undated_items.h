// The undated items of a run with "undated: first_seen" (and the default
// choice of new items by date): which of them are new, by the seen file
// (app/state/undated.h), and what the file holds after the run.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "app/config/config.h"
#include "app/feed/item.h"
#include "app/select/new_item.h"
#include "base/time.h"

namespace app {

class UndatedItems {
 public:
  // Reads the seen file and picks the new items among `items` (the feed's
  // undated ones): each is appended to `fresh` as a record dated with the
  // run's start, in reverse document order (feeds list their newest first; the
  // items share one instant). The same identifier twice in the feed is one
  // item; beyond kMaxSeenIds identifiers, items are left aside. Logs how
  // many are new; a seen file that cannot be read is logged and taken as
  // empty.
  void pick(const configFeed& feed, std::span<const feeds::Item> items, const base::Time& start,
            std::vector<NewItem>& fresh);

  // The seen file takes the identifiers of the items seen before and of the
  // undated ones among `handled` (records pick() appended); it is left as it
  // is when that changes nothing. Errors: the file system's.
  base::Status store(const configFeed& feed, std::span<const NewItem> handled);

 private:
  std::vector<std::string> before_;  // the seen file's identifiers
  std::vector<std::string> ids_;     // the feed's, in its order
  std::vector<bool> known_;          // per ids_: in the seen file
  std::vector<std::pair<const feeds::Item*, std::string>> picked_;  // those not in it, in the feed's order
};

}  // namespace app
