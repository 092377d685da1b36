/*
 * UndatedItems carries one run's undated items from pick to store. pick loads the seen identifiers
 * into before_, records each distinct feed identifier in ids_ with whether it was known, and hands
 * the unknown items to the caller. store then takes how many of them were written and saves,
 * through nextSeen, the known identifiers plus the written new ones.
 */
#include "app/state/undated_items.h"

#include <unordered_set>

#include "app/state/undated.h"
#include "base/count.h"
#include "base/log.h"

namespace app {

void UndatedItems::pick(const configFeed& feed, std::span<feeds::Item> items, const base::Time& start,
                        std::vector<const feeds::Item*>& fresh) {
  // With no undated items nothing is loaded and ids_ stays empty, so store leaves the seen file
  // untouched.
  if (items.empty()) return;
  if (auto loaded = loadSeen(seenPath(feed.TimestampFile))) {
    before_ = std::move(*loaded);
  } else {
    base::logf("[{}] Error reading the seen undated items: {}\n", feed.logName(), loaded.error().message());
    base::logf("[{}] Will process all undated items of the feed\n", feed.logName());
  }
  // The set holds views into before_, which must not change until store.
  const std::unordered_set<std::string_view> seen(before_.begin(), before_.end());
  std::unordered_set<std::string> inFeed;
  std::vector<std::pair<feeds::Item*, std::string>> picked;
  std::size_t leftAside = 0;
  for (feeds::Item& item : items) {
    std::string id = undatedId(item);
    if (inFeed.contains(id)) continue;
    // Once kMaxSeenIds distinct identifiers are taken, each further new one is only counted; a
    // repeat is skipped before this check.
    if (inFeed.size() == kMaxSeenIds) {
      ++leftAside;
      continue;
    }
    inFeed.insert(id);
    const bool known = seen.contains(id);
    if (!known) picked.emplace_back(&item, id);
    ids_.push_back(std::move(id));
    known_.push_back(known);
  }
  // Walking picked backwards makes freshIds_ match the order of the items appended to `fresh`.
  for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
    it->first->publishedTime = start;
    fresh.push_back(it->first);
    freshIds_.push_back(std::move(it->second));
  }
  base::logf("[{}] {} of {} {} new\n", feed.logName(), freshIds_.size(),
             base::countOf(static_cast<std::int64_t>(ids_.size()), "undated item"), freshIds_.size() == 1 ? "is" : "are");
  if (leftAside > 0)
    base::logf("[{}] {} {} left aside: at most {} are kept apart\n", feed.logName(),
               base::countOf(static_cast<std::int64_t>(leftAside), "more undated item"), leftAside == 1 ? "is" : "are",
               kMaxSeenIds);
}

base::Status UndatedItems::store(const configFeed& feed, std::size_t written) {
  if (ids_.empty()) return base::ok();
  // `written` must not exceed freshIds_.size(): with new identifiers a, b, c and written 2, only a
  // and b join the known ones.
  const std::unordered_set<std::string_view> wrote(freshIds_.begin(), freshIds_.begin() + written);
  std::vector<std::string> current;
  for (std::size_t i = 0; i < ids_.size(); ++i)
    if (known_[i] || wrote.contains(ids_[i])) current.push_back(ids_[i]);
  std::vector<std::string> next = nextSeen(current, before_);
  // An unchanged list is not rewritten.
  if (next == before_) return base::ok();
  if (auto st = saveSeen(seenPath(feed.TimestampFile), next); !st) return st;
  // before_ changes only after a successful save, so a later store compares against what is on
  // disk.
  before_ = std::move(next);
  return base::ok();
}

}  // namespace app
