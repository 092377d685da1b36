#include "app/item/item_preparer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/mutex.h"

namespace app {

namespace {

// The process-wide preparing threads and their queue of tasks, first in,
// first out across all feeds. A task runs without the pool's lock held and
// does not throw (an item's exception is kept with its result).
class PreparePool {
 public:
  using Task = std::move_only_function<void()>;

  // The pool, started at the first call; null when no thread can be had.
  static PreparePool* get() {
    static PreparePool pool;
    return pool.threads_.empty() ? nullptr : &pool;
  }

  void submit(Task task) {
    {
      base::MutexLock lock(mu_);
      queue_.push_back(std::move(task));
    }
    cv_.notify_one();
  }

 private:
  PreparePool() {
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 64u);
    for (unsigned i = 0; i < n; ++i) {
      try {
        threads_.emplace_back([this] { loop(); });
      } catch (const std::system_error&) {
        break;  // as many as could be had
      }
    }
  }

  ~PreparePool() {
    {
      base::MutexLock lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void loop() {
    for (;;) {
      Task task;
      {
        base::MutexLock lock(mu_);
        while (!stopping_ && queue_.empty()) cv_.wait(mu_);
        if (queue_.empty()) return;  // stopping
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  base::Mutex mu_;
  std::condition_variable_any cv_;    // a task was queued, or the pool stops
  std::deque<Task> queue_ GUARDED_BY(mu_);
  bool stopping_ GUARDED_BY(mu_) = false;
  std::vector<std::thread> threads_;  // filled by the constructor, then only read
};

}  // namespace

// A slot per queued item, in item order. A preparing thread fills its slot
// under the lock and wakes the run's thread only when that is waiting for
// this very slot, so an item ready in time costs no wake-up. Shared with the
// tasks, so that the last of them may finish after the preparer is gone.
struct ItemPreparer::Window {
  struct Slot {
    PreparedItem item;
    std::exception_ptr error;  // prepareItem's exception, instead of the item
    bool done = false;
  };
  base::Mutex mu;
  std::condition_variable_any cv;  // the awaited slot is done
  std::deque<Slot> slots GUARDED_BY(mu);  // items [next_, queued_); a slot stays where it is
  const Slot* awaited GUARDED_BY(mu) = nullptr;
  // Set by stop(); a queued item that finds it set is not prepared.
  std::atomic<bool> cancelled = false;

  void fill(Slot& s, PreparedItem item, std::exception_ptr error) {
    base::MutexLock lock(mu);
    s.item = std::move(item);
    s.error = std::move(error);
    s.done = true;
    if (awaited == &s) cv.notify_one();
  }

  // Waits until `s` is done.
  void await(const Slot& s) REQUIRES(mu) {
    awaited = &s;
    while (!s.done) cv.wait(mu);
    awaited = nullptr;
  }
};

ItemPreparer::ItemPreparer(const configFeed& feed, const Replacer* replacer,
                           std::span<const feeds::Item* const> items, bool ahead, std::size_t window)
    : feed_(feed), replacer_(replacer), items_(items) {
  if (!ahead || items.empty() || window == 0) return;
  if (PreparePool::get() == nullptr) return;  // no thread to be had: prepare on the caller's thread
  ahead_ = true;
  window_ = std::make_shared<ItemPreparer::Window>();
  try {
    while (queued_ < items.size() && queued_ < window) queueOne();
  } catch (...) {
    stop();  // the queued items refer to this object
    throw;
  }
}

ItemPreparer::~ItemPreparer() { stop(); }

void ItemPreparer::queueOne() {
  const std::size_t k = queued_;
  Window::Slot* s;
  {
    base::MutexLock lock(window_->mu);
    s = &window_->slots.emplace_back();
  }
  ++queued_;
  try {
    PreparePool::get()->submit([w = window_, s, this, k] {
      PreparedItem item;
      std::exception_ptr error;
      if (!w->cancelled.load(std::memory_order_relaxed)) {  // else thrown away by stop()
        try {
          item = prepareItem(feed_, *items_[k], replacer_);
        } catch (...) {
          error = std::current_exception();
        }
      }
      w->fill(*s, std::move(item), std::move(error));
    });
  } catch (...) {
    // The task was dropped unrun: its slot holds the error, so the window
    // still matches the items.
    window_->fill(*s, {}, std::current_exception());
    throw;
  }
}

PreparedItem ItemPreparer::next() {
  if (!ahead_) return prepareItem(feed_, *items_[next_++], replacer_);
  if (queued_ < items_.size()) queueOne();  // the window moves on by one
  Window::Slot s;
  {
    base::MutexLock lock(window_->mu);
    window_->await(window_->slots.front());
    s = std::move(window_->slots.front());
    window_->slots.pop_front();
  }
  ++next_;
  if (s.error) std::rethrow_exception(s.error);
  return std::move(s.item);
}

void ItemPreparer::stop() {
  if (!ahead_) return;
  window_->cancelled.store(true, std::memory_order_relaxed);
  {
    base::MutexLock lock(window_->mu);
    for (const Window::Slot& s : window_->slots) window_->await(s);
    window_->slots.clear();
  }
  ahead_ = false;
}

}  // namespace app
