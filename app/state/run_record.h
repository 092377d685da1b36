// What the last runs of a feed came to, kept beside its timestamp file (with
// "run_summary: true") so that "quorvane --status" can show it:
//   "<timestamp_file>.success"  the start of the last run without a failure:
//                               one line, as the timestamp file;
//   "<timestamp_file>.posted"   the last item posted: three lines, the start
//                               of the run that posted it and the item's
//                               date (both as the timestamp file), then its
//                               subject;
//   "<timestamp_file>.failure"  the last failure: two lines, the start of
//                               the run, then its error.
// Texts are kept on one line, at most kMaxRecordTextChars characters. Each
// file is replaced atomically (base::replaceFile) and read only as a regular
// file of at most kMaxRecordBytes. stateFiles() lists every file that holds
// a feed's state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "base/time.h"

namespace app {

inline constexpr std::size_t kMaxRecordTextChars = 300;
inline constexpr std::size_t kMaxRecordBytes = 8192;

inline std::string lastSuccessPath(const std::string& timestampFile) { return timestampFile + ".success"; }
inline std::string lastPostedPath(const std::string& timestampFile) { return timestampFile + ".posted"; }
inline std::string lastFailurePath(const std::string& timestampFile) { return timestampFile + ".failure"; }

struct LastPosted {
  base::Time postedAt;  // the start of the run that posted it
  base::Time date;      // the item's date
  std::string subject;
};

struct LastFailure {
  base::Time at;  // the start of the run
  std::string error;
};

// A missing file holds nothing. Errors: the file system's, or
// "read <path>: <what>" for a file that cannot be read as one.
base::Result<std::optional<LastPosted>> loadLastPosted(const std::string& path);
base::Result<std::optional<LastFailure>> loadLastFailure(const std::string& path);

base::Status saveLastPosted(const std::string& path, const LastPosted& posted);
base::Status saveLastFailure(const std::string& path, const LastFailure& failure);

// Every file that holds the state of the feed of `timestampFile`, but its
// lock file: the timestamp file, the seen file, the HTTP state and the three
// records above.
std::vector<std::string> stateFiles(const std::string& timestampFile);

}  // namespace app
