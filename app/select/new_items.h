// Which of a feed's fetched items are new, and what the feed stores of the
// items it handled, so that the next run knows them.
//
// "new_items: newer" (the default): an item is new when it is dated after
// the stored time (app/state/timestamp.h); with "undated: first_seen" an
// undated item is new when the seen file does not name it
// (app/select/undated_items.h). The stored time is the newest handled item's.
//
// "new_items: unseen": an item is new when its identity (app/state/undated.h:
// its GUID, else its link, else a hash of its title and body) is not in the
// seen file (app/state/seen_ids.h), whatever its date; undated items are
// kept and dated with the run's start. The timestamp file is stored too (the
// newest time handled, else the run's start). A seen file not yet written in
// this mode (a feed that was chosen by date) counts the items dated at or
// before the stored time as seen, so that switching posts nothing twice.
//
// Either way, items dated more than a day after the run's start are held
// back for a later run (named in the log, up to a limit), and the new items
// come oldest first, items of one instant in reverse document order.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/config/config.h"
#include "app/feed/item.h"
#include "app/select/new_item.h"
#include "base/time.h"

namespace app {

class NewItemsChoice {
 public:
  virtual ~NewItemsChoice() = default;

  // The new items among `items` (the dated ones oldest first, then the
  // undated ones in document order), oldest first.
  virtual std::vector<NewItem> pick(std::span<const feeds::Item> items) = 0;

  // How many of `fresh` (pick's records, in its order) a run capped at
  // `cap` (less than their number) posts. By date, the items of one instant
  // are never split (the stored time could not tell them apart): the cap
  // moves back to the start of the instant, or, when that leaves nothing, on
  // to its end.
  virtual std::size_t cutAt(std::span<const NewItem> fresh, std::size_t cap) const {
    (void)fresh;
    return cap;
  }

  // Stores that `handled` (records pick() returned, each once, in its
  // order) are handled: written and durable, or left out on purpose. The
  // state never claims more than that: by date, a time is stored only where
  // it parts the handled items from the other new ones. `final`: the run's
  // end, with the sinks closed cleanly. Logs each failure; false after one.
  virtual bool store(std::span<const NewItem> handled, bool final) = 0;

  // The items pick() held back for a later run (dated too far ahead).
  std::size_t heldBack() const { return heldBack_; }

 protected:
  std::size_t heldBack_ = 0;
};

// The choice of `feed` for a run that started at `start`, with the stored
// time (if it could be read). Items dated after `bound` are held back.
std::unique_ptr<NewItemsChoice> chooseNewItems(const configFeed& feed, const base::Time& start,
                                               const base::Time& bound, std::optional<base::Time> stored);

// The log lines of held-back items: each named up to a limit, the rest
// counted by finish().
class HeldBackLog {
 public:
  explicit HeldBackLog(const configFeed& feed) : feed_(feed) {}
  void add(const feeds::Item& item);
  void finish() const;
  std::size_t count() const { return count_; }

 private:
  const configFeed& feed_;
  std::size_t count_ = 0;
};

// The factories of the two choices (app/select/newer.cpp,
// app/select/unseen.cpp).
std::unique_ptr<NewItemsChoice> newerItems(const configFeed& feed, const base::Time& start, const base::Time& bound,
                                           std::optional<base::Time> stored);
std::unique_ptr<NewItemsChoice> unseenItems(const configFeed& feed, const base::Time& start, const base::Time& bound,
                                            std::optional<base::Time> stored);

}  // namespace app
