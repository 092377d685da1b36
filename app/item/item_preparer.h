// Items prepared ahead of the run that writes them.
//
// itemPreparer hands out prepareItem's results for a list of items, in
// order. Working ahead, it queues the items, at most `window` beyond the
// one last taken, to a process-wide set of preparing threads (one per
// processor, started at the first use and shared by every feed, so that the
// HTML parser's per-thread state exists once per processor, not once per
// feed); next() waits for each in turn. What is prepared for items that are
// never taken (the run stopped) is thrown away. Otherwise, or when no
// thread can be had, next() prepares on the caller's thread. An exception
// from prepareItem reaches the caller of next() for that very item. The
// object belongs to the run's thread; the destructor withdraws what is
// still queued and waits for what is being prepared.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <span>
#include <vector>

#include "app/config/config.h"
#include "app/config/replacer.h"
#include "app/feed/item.h"
#include "app/item/process_item.h"

namespace app {

namespace detail {
class preparePool;
}

class itemPreparer {
 public:
  // `feed`, `replacer` and the items must outlive the preparer.
  itemPreparer(const configFeed& feed, const Replacer* replacer, std::span<const feeds::Item* const> items,
               bool ahead, std::size_t window = 64);
  ~itemPreparer();
  itemPreparer(const itemPreparer&) = delete;
  itemPreparer& operator=(const itemPreparer&) = delete;

  // The prepared form of the next item (of items[0], then items[1], ...).
  // At most items.size() calls.
  preparedItem next();

  // Withdraws the queued items and waits for those being prepared; later
  // next() calls prepare on the caller's thread. For a run that ends early.
  void stop();

  // True while items are prepared ahead.
  bool ahead() const { return pooled_; }

 private:
  friend class detail::preparePool;

  struct Slot {
    bool ready = false;
    preparedItem value;
    std::exception_ptr error;
  };

  // On a preparing thread: prepares items_[k] into its slot.
  void runQueued(std::size_t k);

  const configFeed& feed_;
  const Replacer* replacer_;
  std::span<const feeds::Item* const> items_;
  std::size_t next_ = 0;  // index of the next item to hand out
  bool pooled_ = false;

  // Shared with the preparing threads, under mu_. Item k goes to slot
  // k % window; it is queued only once item k - window has been handed out.
  std::mutex mu_;
  std::condition_variable cv_;  // a slot became ready, or a job ended
  std::vector<Slot> slots_;
  std::size_t running_ = 0;     // this preparer's items on preparing threads now
  bool waiting_ = false;        // the run's thread sleeps on cv_
};

}  // namespace app
