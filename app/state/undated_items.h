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
#include "base/time.h"

namespace app {

class UndatedItems {
 public:
  // Reads the seen file and picks the new items among `items` (the feed's
  // undated ones): each gets the run's start as its date and is appended to
  // `fresh`, in reverse document order (feeds list their newest first; the
  // items share one instant). The same identifier twice in the feed is one
  // item; beyond kMaxSeenIds identifiers, items are left aside. Logs how
  // many are new; a seen file that cannot be read is logged and taken as
  // empty.
  void pick(const configFeed& feed, std::span<feeds::Item> items, const base::Time& start,
            std::vector<const feeds::Item*>& fresh);

  // The identifier of the k-th new item, in the order appended.
  const std::string& freshId(std::size_t k) const { return freshIds_[k]; }

  // The seen file takes the identifiers of the items seen before and of the
  // first `written` new ones; it is left as it is when that changes
  // nothing. Errors: the file system's.
  base::Status store(const configFeed& feed, std::size_t written);

 private:
  std::vector<std::string> before_;    // the seen file's identifiers
  std::vector<std::string> ids_;       // the feed's, in its order
  std::vector<bool> known_;            // per ids_: in the seen file
  std::vector<std::string> freshIds_;  // those not in it, in the order written
};

}  // namespace app
