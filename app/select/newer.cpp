// New items by date: those dated after the stored time.
#include <algorithm>

#include "app/select/new_items.h"
#include "app/state/timestamp.h"
#include "app/state/undated_items.h"
#include "base/log.h"

namespace app {

namespace {

class NewerChoice final : public NewItemsChoice {
 public:
  NewerChoice(const configFeed& feed, const base::Time& start, const base::Time& bound,
              std::optional<base::Time> stored)
      : feed_(feed), start_(start), bound_(bound), stored_(std::move(stored)) {}

  void pick(std::span<feeds::Item> items, std::vector<const feeds::Item*>& fresh) override {
    const auto firstUndated = std::partition_point(
        items.begin(), items.end(), [](const feeds::Item& it) { return it.publishedTime.has_value(); });
    HeldBackLog held(feed_);
    for (const feeds::Item& item : std::span(items.begin(), firstUndated)) {
      if (stored_ && !(*item.publishedTime > *stored_)) continue;
      if (*item.publishedTime > bound_) {
        held.add(item);
        continue;
      }
      fresh.push_back(&item);
    }
    held.finish();
    heldBack_ = held.count();
    dated_ = fresh;
    // The new undated items follow the dated ones.
    undated_.pick(feed_, std::span(firstUndated, items.end()), start_, fresh);
  }

  std::string undatedIdOf(std::size_t k) const override {
    return k < dated_.size() ? std::string() : undated_.freshId(k - dated_.size());
  }

  std::size_t cutAt(std::size_t cap) const override {
    if (cap == 0 || cap >= dated_.size() || !sameInstant(cap - 1, cap)) return cap;
    std::size_t at = cap - 1;
    while (at > 0 && sameInstant(at - 1, at)) --at;
    if (at > 0) return at;
    at = cap;
    while (at < dated_.size() && sameInstant(at - 1, at)) ++at;
    return at;
  }

  bool store(std::size_t n, bool final) override {
    bool fine = true;
    std::size_t done = std::min(n, dated_.size());
    // Before the end, the rest of an instant may still wait: the time of
    // the instant before it is stored.
    if (!final && done > 0 && done < dated_.size() && sameInstant(done - 1, done)) {
      while (done > 0 && sameInstant(done - 1, done)) --done;
    }
    if (done > 0) {
      const base::Time& t = *dated_[done - 1]->publishedTime;
      if (!saved_ || !saved_->sameInstant(t)) {
        if (auto st = saveTimestamp(feed_.TimestampFile, t); !st) {
          base::logf("[{}] Error writing timestamp: {}\n", feed_.logName(), st.error().message());
          fine = false;
        } else {
          saved_ = t;
        }
      }
    }
    const std::size_t undatedDone = n > dated_.size() ? n - dated_.size() : 0;
    if (auto st = undated_.store(feed_, undatedDone); !st) {
      base::logf("[{}] Error writing the seen undated items: {}\n", feed_.logName(), st.error().message());
      fine = false;
    }
    return fine;
  }

 private:
  bool sameInstant(std::size_t a, std::size_t b) const {
    return dated_[a]->publishedTime->sameInstant(*dated_[b]->publishedTime);
  }

  const configFeed& feed_;
  base::Time start_, bound_;
  std::optional<base::Time> stored_;
  std::optional<base::Time> saved_;            // the time this run stored last
  std::vector<const feeds::Item*> dated_;      // the new dated items, oldest first
  UndatedItems undated_;
};

}  // namespace

std::unique_ptr<NewItemsChoice> newerItems(const configFeed& feed, const base::Time& start, const base::Time& bound,
                                           std::optional<base::Time> stored) {
  return std::make_unique<NewerChoice>(feed, start, bound, std::move(stored));
}

}  // namespace app
