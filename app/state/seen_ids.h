// The identities of a feed's items already handled, with "new_items:
// unseen": the seen file "<timestamp_file>.seen" (app/state/undated.h names
// it and the identities), each line an identity, a tab and the time (seconds
// since 1970) it was last found in the feed. A line without a tab (written
// for undated items alone) is an identity whose time is unknown.
//
// The file keeps every identity still in the feed, however many, and of
// those that left it the ones found within kSeenRetentionSeconds, at most
// kMaxRetainedIds of them, most recently found first. It is replaced like the
// timestamp file (base::replaceFile) and read only as a regular file of at
// most kMaxSeenIdsFileBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace app {

inline constexpr std::int64_t kSeenRetentionSeconds = 90LL * 24 * 60 * 60;
inline constexpr std::size_t kMaxRetainedIds = 20000;
inline constexpr std::size_t kMaxSeenIdsFileBytes = 64 * 1024 * 1024;

struct SeenId {
  std::string id;
  std::int64_t lastFound = -1;  // seconds since 1970; -1: unknown
};

struct SeenIds {
  std::vector<SeenId> ids;
  // True when a line carried a time, or the file is there but empty: the
  // file was written by this choice of new items and names every item
  // handled, not only the undated ones.
  bool complete = false;
};

// The file's identities, in its order. A missing file holds none.
// Errors: the file system's, or "read <path>: larger than N bytes".
base::Result<SeenIds> loadSeenIds(const std::string& path);

// Replaces the file with `ids`.
base::Status saveSeenIds(const std::string& path, const std::vector<SeenId>& ids);

}  // namespace app
