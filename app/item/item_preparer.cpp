#include "app/item/item_preparer.h"

#include <algorithm>
#include <condition_variable>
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
// does not throw (a packaged task keeps its exception in its future).
class preparePool {
 public:
  using Task = std::move_only_function<void()>;

  // The pool, started at the first call; null when no thread can be had.
  static preparePool* get() {
    static preparePool pool;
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
  preparePool() {
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 64u);
    for (unsigned i = 0; i < n; ++i) {
      try {
        threads_.emplace_back([this] { loop(); });
      } catch (const std::system_error&) {
        break;  // as many as could be had
      }
    }
  }

  ~preparePool() {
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

itemPreparer::itemPreparer(const configFeed& feed, const Replacer* replacer,
                           std::span<const feeds::Item* const> items, bool ahead, std::size_t window)
    : feed_(feed), replacer_(replacer), items_(items) {
  if (!ahead || items.empty() || window == 0) return;
  if (preparePool::get() == nullptr) return;  // no thread to be had: prepare on the caller's thread
  ahead_ = true;
  try {
    while (queued_ < items.size() && queued_ < window) queueOne();
  } catch (...) {
    stop();  // the queued items refer to this object
    throw;
  }
}

itemPreparer::~itemPreparer() { stop(); }

void itemPreparer::queueOne() {
  const std::size_t k = queued_;
  std::packaged_task<preparedItem()> task([this, k] {
    if (cancelled_.load(std::memory_order_relaxed)) return preparedItem{};  // thrown away by stop()
    return prepareItem(feed_, *items_[k], replacer_);
  });
  pending_.push_back(task.get_future());
  ++queued_;
  // Should this throw, the task is dropped unrun and its future holds a
  // broken promise: pending_ still matches the items.
  preparePool::get()->submit(std::move(task));
}

preparedItem itemPreparer::next() {
  if (!ahead_) return prepareItem(feed_, *items_[next_++], replacer_);
  if (queued_ < items_.size()) queueOne();  // the window moves on by one
  std::future<preparedItem> f = std::move(pending_.front());
  pending_.pop_front();
  ++next_;
  return f.get();  // the item's result, or its exception
}

void itemPreparer::stop() {
  if (!ahead_) return;
  cancelled_.store(true, std::memory_order_relaxed);
  for (const auto& f : pending_) f.wait();
  pending_.clear();
  ahead_ = false;
}

}  // namespace app
