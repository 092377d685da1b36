#include "app/item/item_preparer.h"

#include <algorithm>
#include <deque>
#include <system_error>
#include <thread>

namespace app {

namespace detail {

// The process-wide preparing threads and their queue of (preparer, item)
// jobs, first in, first out across all feeds.
class preparePool {
 public:
  // The pool, started at the first call; null when no thread can be had.
  static preparePool* get() {
    static preparePool pool;
    return pool.threads_.empty() ? nullptr : &pool;
  }

  void submit(itemPreparer* owner, std::size_t k) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      queue_.push_back({owner, k});
    }
    cv_.notify_one();
  }

  // Takes the queued jobs of `owner` out. A job leaves the queue under the
  // pool's lock and is counted as running by its owner in the same step, so
  // after this the owner only needs to wait for its running ones.
  void withdraw(const itemPreparer* owner) {
    std::lock_guard<std::mutex> lock(mu_);
    std::erase_if(queue_, [owner](const Job& j) { return j.owner == owner; });
  }

 private:
  struct Job {
    itemPreparer* owner;
    std::size_t k;
  };

  preparePool() {
    unsigned n = std::thread::hardware_concurrency();
    n = std::clamp(n, 1u, 64u);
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
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void loop();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> queue_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace detail

using detail::preparePool;

itemPreparer::itemPreparer(const configFeed& feed, const Replacer* replacer,
                           std::span<const feeds::Item* const> items, bool ahead, std::size_t window)
    : feed_(feed), replacer_(replacer), items_(items) {
  if (!ahead || items.empty() || window == 0) return;
  preparePool* pool = preparePool::get();
  if (pool == nullptr) return;  // no thread to be had: prepare on the caller's thread
  slots_.resize(window);
  pooled_ = true;
  for (std::size_t k = 0; k < items.size() && k < window; ++k) pool->submit(this, k);
}

itemPreparer::~itemPreparer() { stop(); }

void itemPreparer::stop() {
  if (!pooled_) return;
  preparePool::get()->withdraw(this);
  std::unique_lock<std::mutex> lock(mu_);
  waiting_ = true;
  cv_.wait(lock, [this] { return running_ == 0; });
  waiting_ = false;
  pooled_ = false;
}

void itemPreparer::runQueued(std::size_t k) {
  preparedItem value;
  std::exception_ptr error;
  try {
    value = prepareItem(feed_, *items_[k], replacer_);
  } catch (...) {
    error = std::current_exception();
  }
  std::lock_guard<std::mutex> lock(mu_);
  Slot& slot = slots_[k % slots_.size()];
  slot.value = std::move(value);
  slot.error = std::move(error);
  slot.ready = true;
  --running_;
  if (waiting_) cv_.notify_one();
}

void detail::preparePool::loop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping
    Job job = queue_.front();
    queue_.pop_front();
    {
      std::lock_guard<std::mutex> ownerLock(job.owner->mu_);
      ++job.owner->running_;
    }
    lock.unlock();
    job.owner->runQueued(job.k);
    lock.lock();
  }
}

preparedItem itemPreparer::next() {
  const std::size_t k = next_++;
  if (!pooled_) return prepareItem(feed_, *items_[k], replacer_);

  const std::size_t window = slots_.size();
  preparedItem value;
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(mu_);
    Slot& slot = slots_[k % window];
    if (!slot.ready) {
      waiting_ = true;
      cv_.wait(lock, [&] { return slot.ready; });
      waiting_ = false;
    }
    value = std::move(slot.value);
    error = std::move(slot.error);
    slot = Slot{};
  }
  if (k + window < items_.size()) preparePool::get()->submit(this, k + window);
  if (error) std::rethrow_exception(error);
  return value;
}

}  // namespace app
