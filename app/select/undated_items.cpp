/*
 * Picks the undated items that the seen file does not name, and stores the file again once they
 * are handled. pick() reads the file into before_, names each distinct item with undatedId, and
 * records every identity along with whether the file knew it. store() keeps the known identities
 * and those written now, merges them with before_ through nextSeen, and saves only when the result
 * differs. store() depends on pick() having filled ids_ and known_ first.
 */
#include "app/select/undated_items.h"

#include <unordered_set>

#include "app/state/undated.h"
#include "base/count.h"
#include "base/log.h"

namespace app {

void UndatedItems::pick(const configFeed& feed, std::span<const feeds::Item> items, const base::Time& start,
                        std::vector<NewItem>& fresh) {
  if (items.empty()) return;
  if (auto loaded = loadSeen(seenPath(feed.TimestampFile))) {
    before_ = std::move(*loaded);
  } else {
    // A failed read leaves before_ untouched, so items it does not name count as new.
    base::logf("[{}] Error reading the seen undated items: {}\n", feed.logName(), loaded.error().message());
    base::logf("[{}] Will process all undated items of the feed\n", feed.logName());
  }
  const std::unordered_set<std::string_view> seen(before_.begin(), before_.end());
  std::unordered_set<std::string> inFeed;
  std::size_t leftAside = 0;
  for (const feeds::Item& item : items) {
    std::string id = undatedId(item);
    if (inFeed.contains(id)) continue;
    // Only kMaxSeenIds distinct identities are tracked. Later distinct items are neither picked
    // nor stored, only counted.
    if (inFeed.size() == kMaxSeenIds) {
      ++leftAside;
      continue;
    }
    inFeed.insert(id);
    const bool known = seen.contains(id);
    if (!known) picked_.emplace_back(&item, id);
    ids_.push_back(std::move(id));
    known_.push_back(known);
  }
  // They share the run's start: in reverse document order.
  for (auto it = picked_.rbegin(); it != picked_.rend(); ++it)
    fresh.push_back({.item = it->first, .date = start, .identity = it->second, .undated = true});
  base::logf("[{}] {} of {} {} new\n", feed.logName(), picked_.size(),
             base::countOf(static_cast<std::int64_t>(ids_.size()), "undated item"), picked_.size() == 1 ? "is" : "are");
  if (leftAside > 0)
    base::logf("[{}] {} {} left aside: at most {} are kept apart\n", feed.logName(),
               base::countOf(static_cast<std::int64_t>(leftAside), "more undated item"), leftAside == 1 ? "is" : "are",
               kMaxSeenIds);
}

base::Status UndatedItems::store(const configFeed& feed, std::span<const NewItem> handled) {
  // With nothing listed, whether because the feed was empty or pick() returned early, the file is
  // left alone.
  if (ids_.empty()) return base::ok();
  std::unordered_set<std::string_view> wrote;
  for (const NewItem& r : handled)
    if (r.undated) wrote.insert(r.identity);
  std::vector<std::string> current;
  for (std::size_t i = 0; i < ids_.size(); ++i)
    if (known_[i] || wrote.contains(ids_[i])) current.push_back(ids_[i]);
  std::vector<std::string> next = nextSeen(current, before_);
  if (next == before_) return base::ok();
  if (auto st = saveSeen(seenPath(feed.TimestampFile), next); !st) return st;
  before_ = std::move(next);
  return base::ok();
}

}  // namespace app
