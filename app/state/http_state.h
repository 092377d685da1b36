// What a feed keeps of its server's replies between runs when it makes
// conditional requests ("conditional_get: true"): the validators (ETag,
// Last-Modified) of the last reply whose run completed, sent back as
// If-None-Match and If-Modified-Since, and the time before which the server
// asked not to be asked again (Retry-After on a 429 or 503).
//
// The file, "<timestamp_file>.http", holds one line per value present, each
// a name, a colon and a blank, and the value, ending in a line feed:
//   etag: "5f2-61a1"
//   last-modified: Tue, 07 Mar 2023 14:05:09 GMT
//   retry-until: 1700000000
// The validators are kept byte for byte; retry-until is in seconds since
// the Unix epoch. Lines of other names are passed over. It is replaced like
// the timestamp file (base::replaceFile), removed when it would be empty,
// and read only as a regular file of at most kMaxHttpStateBytes.
//
// Not thread-safe for one path; a feed's runs never overlap (feed_lock.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace app {

// The longest validator kept: a longer one is not stored (nor sent back).
inline constexpr std::size_t kMaxValidatorBytes = 1024;
inline constexpr std::size_t kMaxHttpStateBytes = 4096;

struct HttpState {
  std::string etag;
  std::string lastModified;
  std::optional<std::int64_t> retryUntil;  // seconds since the epoch

  bool empty() const { return etag.empty() && lastModified.empty() && !retryUntil; }
  friend bool operator==(const HttpState&, const HttpState&) = default;
};

inline std::string httpStatePath(const std::string& timestampFile) { return timestampFile + ".http"; }

// Can `value` be kept and sent back as it is: not empty, at most
// kMaxValidatorBytes, and no control character but tab?
bool storableValidator(std::string_view value);

// The state in the file; a missing file holds none. Errors: the file
// system's, or "read <path>: line N: <what>" for a line that cannot be read.
base::Result<HttpState> loadHttpState(const std::string& path);

// Replaces the file with `state`, or removes it when the state is empty.
base::Status saveHttpState(const std::string& path, const HttpState& state);

}  // namespace app
