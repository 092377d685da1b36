// What the run of one feed came to, for the run's end (app/run_summary.h):
// done (the feed was fetched and its new items went to every sink), failed
// (with the reason that was logged), or skipped (another run held the feed,
// or a stop request came first); and the items every sink accepted.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace app {

struct FeedOutcome {
  enum class Status { kOk, kFailed, kSkipped };
  Status status = Status::kOk;
  std::string reason;       // kFailed: the error, as logged; kSkipped: why
  std::int64_t posted = 0;  // items written to every sink in this run

  static FeedOutcome ok(std::int64_t posted) { return {Status::kOk, {}, posted}; }
  static FeedOutcome failed(std::string reason, std::int64_t posted = 0) {
    return {Status::kFailed, std::move(reason), posted};
  }
  static FeedOutcome skipped(std::string reason) { return {Status::kSkipped, std::move(reason), 0}; }
};

}  // namespace app
