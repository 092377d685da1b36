// Items prepared ahead of the run that writes them.
//
// ItemPreparer hands out prepareItem's results (app/item/process_item.h) for
// a list of items, in item order. Working ahead, it queues the items, at most
// `window` beyond the one last taken, to a process-wide set of preparing
// threads (one per processor, at most 64, started at the first use and shared
// by every feed, so that the HTML parser's per-thread state exists once per
// processor, not once per feed); next() waits for each in turn. When not
// working ahead, or when no thread can be had, next() prepares on the
// caller's thread. Either way the results are the same, and an exception
// from prepareItem reaches the caller of next() for that very item.
//
// stop() ends the work ahead: the queued items that no preparing thread has
// begun are not prepared, and what was prepared for items never taken
// (results and exceptions alike) is thrown away without a trace. The object
// belongs to one thread, the run's: the preparing threads only read the
// feed, the replacer and the items, and the destructor stops as stop() does,
// so none of them is touched after it returns.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "app/config/config.h"
#include "app/config/replacer.h"
#include "app/feed/item.h"
#include "app/item/process_item.h"

namespace app {

class ItemPreparer {
 public:
  // `feed`, `replacer` and the items must outlive the preparer.
  ItemPreparer(const configFeed& feed, const Replacer* replacer, std::span<const feeds::Item* const> items,
               bool ahead, std::size_t window = 64);
  ~ItemPreparer();
  ItemPreparer(const ItemPreparer&) = delete;
  ItemPreparer& operator=(const ItemPreparer&) = delete;

  // The prepared form of the next item (of items[0], then items[1], ...).
  // At most items.size() calls.
  PreparedItem next();

  // Cancels the queued items (a preparing thread that comes to one skips
  // it) and waits until every item queued so far is prepared or skipped;
  // later next() calls prepare on the caller's thread. For a run that ends
  // early. The destructor calls it.
  void stop();

  // True while items are prepared ahead.
  bool ahead() const { return ahead_; }

 private:
  // The results of the queued items, shared with the tasks that prepare them.
  struct Window;

  // Queues items_[queued_] to the preparing threads.
  void queueOne();

  const configFeed& feed_;
  const Replacer* replacer_;
  std::span<const feeds::Item* const> items_;
  std::size_t next_ = 0;    // index of the next item to hand out
  std::size_t queued_ = 0;  // items queued so far: the window holds items [next_, queued_)
  bool ahead_ = false;
  std::shared_ptr<Window> window_;
};

}  // namespace app
