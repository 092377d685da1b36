// Feed item to article.
//
// processItem decodes the title's character references, shortens a long link,
// renders the HTML description to text (falling back to the decoded
// description when rendering fails), then applies the feed's regular-expression
// replacements to the text and the literal replacer to title and text.
// It never fails: problems are logged with the feed's url as prefix.
//
// The work is in two steps, so that a run can do the first one ahead on
// another thread:
//   prepareItem: everything that depends on the item alone (title, body
//     text, and the renderer's error when the fallback was taken). It logs
//     nothing and touches nothing outside its result: safe to call from any
//     thread, also for items whose article is never used.
//   finishItem: the link (through the URL shortener, a network call) and
//     the log lines, in the order processItem writes them: the shortener's
//     failure first, then the renderer's. Call it on the run's own thread,
//     in item order. Once the shortener got no answer, no link is sent to
//     it any more: the call that found it silent logs one more line saying
//     so, later items keep their links without a word.
// processItem(feed, item, ...) is finishItem(feed, item, prepareItem(...), ...).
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
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/item/article.h"
#include "app/config/config.h"
#include "app/feed/item.h"
#include "app/config/replacer.h"
#include "app/item/shorten.h"

namespace app {

struct preparedItem {
  std::string subj;                        // decoded title, literal replacements applied
  std::string text;                        // body text, both kinds of replacement applied
  std::optional<std::string> renderError;  // set when the renderer failed
};

preparedItem prepareItem(const configFeed& feed, const feeds::Item& item, const Replacer* replacer);

article finishItem(const configFeed& feed, const feeds::Item& item, preparedItem&& prepared,
                   const urlShortener& shortener);

article processItem(const configFeed& feed, const feeds::Item& item, const Replacer* replacer,
                    const urlShortener& shortener);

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
