#include "app/run.h"

#include "base/log.h"

namespace app {

void doFeed(const config& /*cfg*/, const configFeed& feed, std::latch& done) {
  base::logf("[{}] Fetching..\n", feed.Url);
  done.count_down();
}

}  // namespace app
