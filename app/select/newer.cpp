// New items by date: those dated after the stored time.
#include <algorithm>

#include "app/select/new_items.h"
#include "app/state/timestamp.h"
#include "app/select/seen_items.h"
#include "base/count.h"
#include "base/log.h"

namespace app {

namespace {

class NewerChoice final : public NewItemsChoice {
 public:
  NewerChoice(const configFeed& feed, const base::Time& start, const base::Time& bound,
              std::optional<base::Time> stored)
      : feed_(feed), start_(start), bound_(bound), stored_(std::move(stored)) {}

  std::vector<NewItem> pick(std::span<const feeds::Item> items) override {
    std::vector<NewItem> fresh;
    fresh.reserve(items.size());
    const std::size_t firstUndated = static_cast<std::size_t>(
        std::partition_point(items.begin(), items.end(),
                             [](const feeds::Item& it) { return it.publishedTime.has_value(); }) -
        items.begin());
    // With undated items kept, the seen file names them, and the dated items
    // handled too, so that an item is not new again when its date appears
    // or disappears.
    std::vector<SeenItems::Identified> ids;
    if (feed_.undatedFirstSeen) {
      if (auto st = seen_.load(feed_); !st) {
        base::logf("[{}] Error reading the seen undated items: {}\n", feed_.logName(), st.error().message());
        base::logf("[{}] Will process all undated items of the feed\n", feed_.logName());
      }
      ids = seen_.identify(items);
    }
    HeldBackLog held(feed_);
    for (std::size_t k = 0; k < firstUndated; ++k) {
      const feeds::Item& item = items[k];
      if (stored_ && !(*item.publishedTime > *stored_)) continue;
      if (!ids.empty() && ids[k].known) continue;
      if (*item.publishedTime > bound_) {
        held.add(item);
        continue;
      }
      fresh.push_back({.item = &item, .date = *item.publishedTime});
      if (!ids.empty()) fresh.back().identity = std::move(ids[k].id);
      dated_.push_back(*item.publishedTime);
    }
    held.finish();
    heldBack_ = held.count();
    // The new undated items follow the dated ones. They share the run's
    // start: in reverse document order (feeds list their newest first).
    if (firstUndated < items.size() && !ids.empty()) {
      std::size_t count = 0, before = fresh.size();
      for (std::size_t k = items.size(); k-- > firstUndated;) {
        if (ids[k].repeat) continue;
        ++count;
        if (!ids[k].known)
          fresh.push_back({.item = &items[k], .date = start_, .identity = std::move(ids[k].id), .undated = true});
      }
      const std::size_t fresher = fresh.size() - before;
      base::logf("[{}] {} of {} {} new\n", feed_.logName(), fresher,
                 base::countOf(static_cast<std::int64_t>(count), "undated item"), fresher == 1 ? "is" : "are");
    }
    return fresh;
  }

  std::size_t cutAt(std::span<const NewItem> fresh, std::size_t cap) const override {
    auto sameInstant = [&](std::size_t a, std::size_t b) {
      return !fresh[a].undated && !fresh[b].undated && fresh[a].date.sameInstant(fresh[b].date);
    };
    if (cap == 0 || cap >= fresh.size() || !sameInstant(cap - 1, cap)) return cap;
    std::size_t at = cap - 1;
    while (at > 0 && sameInstant(at - 1, at)) --at;
    if (at > 0) return at;
    at = cap;
    while (at < fresh.size() && sameInstant(at - 1, at)) ++at;
    return at;
  }

  bool store(std::span<const NewItem> handled, bool final) override {
    (void)final;
    bool fine = true;
    if (auto t = partingTime(handled); t && (!saved_ || !saved_->sameInstant(*t))) {
      if (auto st = saveTimestamp(feed_.TimestampFile, *t); !st) {
        base::logf("[{}] Error writing timestamp: {}\n", feed_.logName(), st.error().message());
        fine = false;
      } else {
        saved_ = *t;
        if (!feed_.undatedFirstSeen && !seenMarked_) markSeenByDate();
      }
    }
    // A feed that never kept a seen file and handled nothing gets none.
    if (feed_.undatedFirstSeen && (seen_.exists() || !handled.empty())) {
      if (auto st = seen_.store(feed_, handled, start_.sec, SeenCover::kByDate); !st) {
        base::logf("[{}] Error writing the seen undated items: {}\n", feed_.logName(), st.error().message());
        fine = false;
      }
    }
    return fine;
  }

 private:
  // The newest time of a handled dated item at or before which every new
  // dated item is handled; none when there is no such time. The rest of an
  // instant that waits keeps the whole instant out.
  std::optional<base::Time> partingTime(std::span<const NewItem> handled) const {
    handledTimes_.clear();
    for (const NewItem& r : handled)
      if (!r.undated) handledTimes_.push_back(r.date);
    if (handledTimes_.empty()) return std::nullopt;
    // Records come in pick's order, oldest first; any order is taken.
    auto older = [](const base::Time& a, const base::Time& b) { return a < b; };
    if (!std::is_sorted(handledTimes_.begin(), handledTimes_.end(), older))
      std::stable_sort(handledTimes_.begin(), handledTimes_.end(), older);
    // Every new item up to `t` is handled when as many were picked as were
    // handled up to it (each handled record is one picked).
    for (std::size_t n = handledTimes_.size(); n > 0; --n) {
      const base::Time& t = handledTimes_[n - 1];
      if (n < handledTimes_.size() && handledTimes_[n].sameInstant(t)) continue;  // not the instant's last
      const auto picked = std::partition_point(dated_.begin(), dated_.end(),
                                               [&](const base::Time& d) { return !(d > t); });
      if (static_cast<std::size_t>(picked - dated_.begin()) == n) return t;
    }
    return std::nullopt;
  }

  // A seen file left by the choice by identity no longer names every item
  // handled once a time is stored by date: it is marked so, once a run. A failure is logged; the run goes on.
  void markSeenByDate() {
    seenMarked_ = true;
    auto file = loadSeenFile(seenPath(feed_.TimestampFile));
    base::Status st = base::ok();
    if (!file) st = file.error();
    else if (file->exists && file->cover == SeenCover::kEveryItem) {
      file->cover = SeenCover::kByDate;
      st = saveSeenFile(seenPath(feed_.TimestampFile), *file);
    }
    if (!st) base::logf("[{}] Error writing the seen items: {}\n", feed_.logName(), st.error().message());
  }

  const configFeed& feed_;
  bool seenMarked_ = false;
  base::Time start_, bound_;
  std::optional<base::Time> stored_;
  std::optional<base::Time> saved_;  // the time this run stored last
  std::vector<base::Time> dated_;    // the new dated items' times, oldest first
  mutable std::vector<base::Time> handledTimes_;  // scratch of partingTime
  SeenItems seen_;
};

}  // namespace

std::unique_ptr<NewItemsChoice> newerItems(const configFeed& feed, const base::Time& start, const base::Time& bound,
                                           std::optional<base::Time> stored) {
  return std::make_unique<NewerChoice>(feed, start, bound, std::move(stored));
}

}  // namespace app
