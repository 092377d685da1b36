#include "app/run/feed_slots.h"

namespace app {

void FeedSlots::acquire() {
  base::MutexLock lock(mu_);
  if (free_ > 0 && waiting_.empty()) {
    --free_;
    return;
  }
  Waiter w;
  waiting_.push_back(&w);
  while (!w.granted) w.cv.wait(mu_);
}

void FeedSlots::release() {
  base::MutexLock lock(mu_);
  if (waiting_.empty()) {
    ++free_;
    return;
  }
  // The slot passes straight to the first waiter; only it wakes up.
  Waiter* w = waiting_.front();
  waiting_.pop_front();
  w->granted = true;
  w->cv.notify_one();
}

}  // namespace app
