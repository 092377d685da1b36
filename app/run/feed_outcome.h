// What the run of one feed came to, for the run's end (app/run_summary.h):
// done (the feed was fetched and its new items went to every sink), failed
// (with the reason that was logged), or skipped (another run held the feed,
// or a stop request came first, or the server asked to wait); the items
// every sink accepted, the last of them, and the end of a wait the server
// asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/time.h"

namespace app {

// An item as posted: its date and subject.
struct PostedItem {
  base::Time date;
  std::string subject;
};

struct FeedOutcome {
  enum class Status { kOk, kFailed, kSkipped };
  Status status = Status::kOk;
  std::string reason;       // kFailed: the error, as logged; kSkipped: why
  std::int64_t posted = 0;  // items written to every sink in this run
  std::optional<PostedItem> lastPosted;    // the last of them
  std::optional<std::int64_t> waitUntil;  // seconds since 1970

  static FeedOutcome ok(std::int64_t posted) { return {Status::kOk, {}, posted, {}, {}}; }
  static FeedOutcome failed(std::string reason, std::int64_t posted = 0) {
    return {Status::kFailed, std::move(reason), posted, {}, {}};
  }
  static FeedOutcome skipped(std::string reason) { return {Status::kSkipped, std::move(reason), 0, {}, {}}; }
};

}  // namespace app
