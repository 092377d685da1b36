/*
 * Decides after each written item whether to sync every sink and have the choice store how far the
 * run got. A store is due when a self-settling sink's Settled() rose or, with no such sink, when
 * `interval` has passed since the last store. The stored count is the smallest settled point over
 * the sinks, turned from articles into items by itemsOf.
 */
#include "app/run/run_progress.h"

#include <algorithm>

#include "base/log.h"

namespace app {

RunProgress::RunProgress(const configFeed& feed, std::vector<std::unique_ptr<articleSink>>& sinks,
                         NewItemsChoice& choice, std::span<const NewItem> fresh, Clock::duration interval)
    : feed_(feed), sinks_(sinks), choice_(choice), fresh_(fresh), last_(sinks.size(), 0), interval_(interval),
      lastStore_(Clock::now()) {
  for (const auto& s : sinks_) selfSettling_ = selfSettling_ || s->SettlesByItself();
}

bool RunProgress::afterItem(std::int64_t written) {
  bool due = false;
  if (selfSettling_) {
    for (std::size_t i = 0; i < sinks_.size(); ++i) {
      if (sinks_[i]->SettlesByItself() && sinks_[i]->Settled() > last_[i]) due = true;
    }
  } else if (written > stored_) {
    // One clock reading per item (a vDSO call, no system call).
    due = Clock::now() - lastStore_ >= interval_;
  }
  if (!due) return true;
  lastStore_ = Clock::now();
  std::int64_t settled = written;
  for (std::size_t i = 0; i < sinks_.size(); ++i) {
    if (auto st = sinks_[i]->Sync(); !st) {
      base::logf("[{}] Error writing an item to {}: {}\n", feed_.logName(), sinks_[i]->String(), st.error().message());
      return false;
    }
    last_[i] = sinks_[i]->Settled();
    // A negative Settled() leaves that sink out of the minimum, so only `written` and the sinks
    // that report bound it.
    if (last_[i] >= 0) settled = std::min(settled, itemsOf(last_[i]));
  }
  if (settled <= stored_) return true;
  stored_ = settled;
  return choice_.store(fresh_.first(static_cast<std::size_t>(settled)), false);
}

std::int64_t RunProgress::itemsOf(std::int64_t articles) const {
  std::int64_t items = articles;
  // With skipped_ {3, 4} and 2 articles settled, 3 and 4 each follow on, so 4 items are handled;
  // with {5}, 5 > 3 stops the count at 2.
  for (std::int64_t at : skipped_) {
    if (at > items + 1) break;
    ++items;
  }
  return items;
}

}  // namespace app
