// New items by identity: those the seen file does not name.
#include "app/select/new_items.h"
#include "app/select/seen_items.h"
#include "app/state/timestamp.h"
#include "base/count.h"
#include "base/log.h"

namespace app {

namespace {

class UnseenChoice final : public NewItemsChoice {
 public:
  UnseenChoice(const configFeed& feed, const base::Time& start, const base::Time& bound,
               std::optional<base::Time> stored)
      : feed_(feed), start_(start), bound_(bound), stored_(std::move(stored)) {}

  std::vector<NewItem> pick(std::span<const feeds::Item> items) override {
    if (auto st = seen_.load(feed_); !st) {
      base::logf("[{}] Error reading the seen items: {}\n", feed_.logName(), st.error().message());
      base::logf("[{}] Will process all items of the feed\n", feed_.logName());
    }
    // A file that names only some of the items handled (or none) next to a
    // stored time: the feed was chosen by date until now.
    const bool byDateBefore = !seen_.coversEveryItem() && stored_.has_value();
    std::vector<SeenItems::Identified> ids = seen_.identify(items);

    std::vector<NewItem> fresh;
    HeldBackLog held(feed_);
    std::vector<std::size_t> undatedNew;
    std::size_t count = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
      const feeds::Item& item = items[k];
      if (ids[k].repeat) continue;  // the same item twice
      ++count;
      if (ids[k].known) continue;
      const bool dated = item.publishedTime.has_value();
      if (dated && byDateBefore && !(*item.publishedTime > *stored_)) {
        seen_.remember(ids[k].id);
        continue;
      }
      if (dated && *item.publishedTime > bound_) {
        held.add(item);
        continue;
      }
      if (dated) fresh.push_back({.item = &item, .date = *item.publishedTime, .identity = std::move(ids[k].id)});
      else undatedNew.push_back(k);
    }
    held.finish();
    heldBack_ = held.count();
    // Undated items share the run's start: in reverse document order.
    for (auto it = undatedNew.rbegin(); it != undatedNew.rend(); ++it)
      fresh.push_back({.item = &items[*it], .date = start_, .identity = std::move(ids[*it].id), .undated = true});
    base::logf("[{}] {} of {} {} new\n", feed_.logName(), fresh.size(),
               base::countOf(static_cast<std::int64_t>(count), "item"), fresh.size() == 1 ? "is" : "are");
    return fresh;
  }

  bool store(std::span<const NewItem> handled, bool final) override {
    bool fine = true;
    if (auto st = seen_.store(feed_, handled, start_.sec, SeenCover::kEveryItem); !st) {
      base::logf("[{}] Error writing the seen items: {}\n", feed_.logName(), st.error().message());
      fine = false;
    }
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
  const configFeed& feed_;
  base::Time start_, bound_;
  std::optional<base::Time> stored_;
  std::optional<base::Time> saved_;  // the time this run stored last
  SeenItems seen_;
};

}  // namespace

std::unique_ptr<NewItemsChoice> unseenItems(const configFeed& feed, const base::Time& start, const base::Time& bound,
                                            std::optional<base::Time> stored) {
  return std::make_unique<UnseenChoice>(feed, start, bound, std::move(stored));
}

}  // namespace app
