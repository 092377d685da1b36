// A bound on the feeds that run at once.
//
// FeedSlots hands out at most `count` slots; a feed takes one (acquire)
// before it fetches and gives it back when its run ends. The waiting feeds
// get the slots in the order they asked for them. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>

#include "base/mutex.h"

namespace app {

class FeedSlots {
 public:
  explicit FeedSlots(std::size_t count) : free_(count == 0 ? 1 : count) {}
  FeedSlots(const FeedSlots&) = delete;
  FeedSlots& operator=(const FeedSlots&) = delete;

  // Blocks until a slot is free, then takes it.
  void acquire();
  // Gives a slot back: to the longest waiting feed, if any.
  void release();

  // Holds one slot for its lifetime; a null `slots` holds nothing.
  class Hold {
   public:
    explicit Hold(FeedSlots* slots) : slots_(slots) {
      if (slots_) slots_->acquire();
    }
    ~Hold() {
      if (slots_) slots_->release();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    FeedSlots* slots_;
  };

 private:
  struct Waiter {
    std::condition_variable_any cv;
    bool granted = false;  // under the slots' mu_
  };
  base::Mutex mu_;
  std::size_t free_ GUARDED_BY(mu_);
  std::deque<Waiter*> waiting_ GUARDED_BY(mu_);
};

}  // namespace app
