// A bound on the feeds that run at once.
//
// feedSlots hands out at most `count` slots; a feed takes one (acquire)
// before it fetches and gives it back when its run ends. The waiting feeds
// get the slots in the order they asked for them. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>

#include "base/mutex.h"

namespace app {

class feedSlots {
 public:
  explicit feedSlots(std::size_t count) : free_(count == 0 ? 1 : count) {}
  feedSlots(const feedSlots&) = delete;
  feedSlots& operator=(const feedSlots&) = delete;

  // Blocks until a slot is free, then takes it.
  void acquire();
  // Gives a slot back: to the longest waiting feed, if any.
  void release();

  // Holds one slot for its lifetime; a null `slots` holds nothing.
  class hold {
   public:
    explicit hold(feedSlots* slots) : slots_(slots) {
      if (slots_) slots_->acquire();
    }
    ~hold() {
      if (slots_) slots_->release();
    }
    hold(const hold&) = delete;
    hold& operator=(const hold&) = delete;

   private:
    feedSlots* slots_;
  };

 private:
  struct waiter {
    std::condition_variable_any cv;
    bool granted = false;  // under the slots' mu_
  };
  base::Mutex mu_;
  std::size_t free_ GUARDED_BY(mu_);
  std::deque<waiter*> waiting_ GUARDED_BY(mu_);
};

}  // namespace app
