// New items by identity: those the seen file does not name.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/select/new_items.h"
#include "app/state/seen_ids.h"
#include "app/state/timestamp.h"
#include "app/state/undated.h"
#include "base/count.h"
#include "base/log.h"

namespace app {

namespace {

// The time found of an identity still in the feed is renewed when it is
// older than this, so that an unchanged feed leaves its file alone.
constexpr std::int64_t kRenewFoundSeconds = 24 * 60 * 60;

class UnseenChoice final : public NewItemsChoice {
 public:
  UnseenChoice(const configFeed& feed, const base::Time& start, const base::Time& bound,
               std::optional<base::Time> stored)
      : feed_(feed), start_(start), bound_(bound), stored_(std::move(stored)) {}

  std::vector<NewItem> pick(std::span<const feeds::Item> items) override {
    std::vector<NewItem> fresh;
    if (auto loaded = loadSeenIds(seenPath(feed_.TimestampFile))) {
      before_ = std::move(*loaded);
    } else {
      base::logf("[{}] Error reading the seen items: {}\n", feed_.logName(), loaded.error().message());
      base::logf("[{}] Will process all items of the feed\n", feed_.logName());
    }
    std::unordered_map<std::string_view, std::size_t> seen;
    seen.reserve(before_.ids.size());
    for (std::size_t i = 0; i < before_.ids.size(); ++i) seen.emplace(before_.ids[i].id, i);
    // A file of undated items alone (or none) next to a stored time: the
    // feed was chosen by date until now.
    const bool byDateBefore = !before_.complete && stored_.has_value();

    HeldBackLog held(feed_);
    std::unordered_set<std::string> inFeed;
    inFeed.reserve(items.size());
    std::vector<std::pair<const feeds::Item*, std::string>> undatedNew;
    std::size_t count = 0;
    for (const feeds::Item& item : items) {
      std::string id = undatedId(item);
      if (!inFeed.insert(id).second) continue;  // the same item twice
      ++count;
      const bool dated = item.publishedTime.has_value();
      auto known = seen.find(id);
      if (known != seen.end()) {
        present_.push_back({std::move(id), before_.ids[known->second].lastFound});
        continue;
      }
      if (dated && byDateBefore && !(*item.publishedTime > *stored_)) {
        present_.push_back({std::move(id), -1});
        continue;
      }
      if (dated && *item.publishedTime > bound_) {
        held.add(item);
        continue;
      }
      if (dated) {
        fresh.push_back({.item = &item, .date = *item.publishedTime, .identity = std::move(id)});
      } else {
        undatedNew.emplace_back(&item, std::move(id));
      }
    }
    held.finish();
    heldBack_ = held.count();
    // Undated items share the run's start: in reverse document order.
    for (auto it = undatedNew.rbegin(); it != undatedNew.rend(); ++it)
      fresh.push_back({.item = it->first, .date = start_, .identity = std::move(it->second), .undated = true});
    base::logf("[{}] {} of {} {} new\n", feed_.logName(), fresh.size(),
               base::countOf(static_cast<std::int64_t>(count), "item"), fresh.size() == 1 ? "is" : "are");
    return fresh;
  }

  bool store(std::span<const NewItem> handled, bool final) override {
    bool fine = storeIds(handled);
    // The newest time handled; an undated item's is the run's start.
    std::optional<base::Time> newest = stored_;
    for (const NewItem& r : handled)
      if (!newest || r.date > *newest) newest = r.date;
    if (!newest && final) newest = start_;
    if (newest && (!saved_ || !saved_->sameInstant(*newest)) && (!stored_ || !stored_->sameInstant(*newest))) {
      if (auto st = saveTimestamp(feed_.TimestampFile, *newest); !st) {
        base::logf("[{}] Error writing timestamp: {}\n", feed_.logName(), st.error().message());
        fine = false;
      } else {
        saved_ = newest;
      }
    }
    return fine;
  }

 private:
  // The seen file: the identities in the feed handled (before or now), then
  // those that left it within the retention, most recently found first.
  bool storeIds(std::span<const NewItem> handled) {
    const std::size_t n = handled.size();
    const std::int64_t now = start_.sec;
    std::vector<SeenId> next;
    next.reserve(present_.size() + n);
    bool changed = !before_.complete || n > 0;
    for (const SeenId& s : present_) {
      std::int64_t found = s.lastFound;
      if (found < 0 || now - found >= kRenewFoundSeconds) {
        found = now;
        changed = true;
      }
      next.push_back({s.id, found});
    }
    for (const NewItem& r : handled) next.push_back({r.identity, now});
    std::unordered_set<std::string_view> inFeed;
    inFeed.reserve(next.size());
    for (const SeenId& s : next) inFeed.insert(s.id);
    std::vector<SeenId> left;
    for (const SeenId& s : before_.ids) {
      if (inFeed.contains(s.id)) continue;
      const std::int64_t found = s.lastFound < 0 ? now : s.lastFound;
      if (found < 0 || now - found > kSeenRetentionSeconds) {
        changed = true;  // gone for good
        continue;
      }
      if (found != s.lastFound) changed = true;
      left.push_back({s.id, found});
    }
    std::stable_sort(left.begin(), left.end(),
                     [](const SeenId& a, const SeenId& b) { return a.lastFound > b.lastFound; });
    if (left.size() > kMaxRetainedIds) {
      left.resize(kMaxRetainedIds);
      changed = true;
    }
    // Each store writes what the one before did and more; the same handled
    // items again change nothing.
    if (n == storedN_ && storedOnce_) changed = false;
    if (!changed) return true;
    for (SeenId& s : left) next.push_back(std::move(s));
    if (auto st = saveSeenIds(seenPath(feed_.TimestampFile), next); !st) {
      base::logf("[{}] Error writing the seen items: {}\n", feed_.logName(), st.error().message());
      return false;
    }
    storedN_ = n;
    storedOnce_ = true;
    return true;
  }

  const configFeed& feed_;
  base::Time start_, bound_;
  std::optional<base::Time> stored_;
  std::optional<base::Time> saved_;  // the time this run stored last
  SeenIds before_;                    // the seen file as read
  std::vector<SeenId> present_;       // the feed's identities handled before
  std::size_t storedN_ = 0;
  bool storedOnce_ = false;
};

}  // namespace

std::unique_ptr<NewItemsChoice> unseenItems(const configFeed& feed, const base::Time& start, const base::Time& bound,
                                            std::optional<base::Time> stored) {
  return std::make_unique<UnseenChoice>(feed, start, bound, std::move(stored));
}

}  // namespace app
