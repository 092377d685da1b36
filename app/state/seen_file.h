// The seen file "<timestamp_file>.seen": the identities of a feed's items
// already handled, read and written by both choices of new items.
//
// Each entry is one line: the item's identity, a tab, the time (seconds
// since 1970) it was last found in the feed, and, when the item has a second
// key (its link, beside the GUID that is its identity), a tab and that key.
// The first line names the form and what the file covers:
//   "# quorvane seen items 2: every item" (kEveryItem): every item handled;
//   "# quorvane seen items 2: by date" (kByDate): the items handled that the
//     stored time does not cover; the items dated at or before it were
//     handled too.
// Files written before this form are read too: without that first line, a
// file with a tab on some line is kEveryItem ("id<TAB>time" lines); one
// without any tab holds identities of undated items alone, with unknown
// times, and is kByDate; an empty file is kEveryItem (written for a feed
// without items). Empty lines and a carriage return ending a line are
// skipped; a time that cannot be read is unknown (-1).
//
// The file is replaced like the timestamp file (base::replaceFile) and read
// only as a regular file of at most kMaxSeenFileBytes, whatever the number
// of its lines; a missing file holds nothing. Which entries a file keeps is
// the choice's rule (app/select/seen_items.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace app {

inline constexpr std::size_t kMaxSeenFileBytes = 64 * 1024 * 1024;

struct SeenEntry {
  std::string id;               // the item's identity (app/state/undated.h)
  std::string link;             // a second key (its link), or empty
  std::int64_t lastFound = -1;  // seconds since 1970; -1: unknown
};

enum class SeenCover : unsigned char { kEveryItem, kByDate };

struct SeenFile {
  bool exists = false;
  SeenCover cover = SeenCover::kByDate;
  std::vector<SeenEntry> entries;
};

inline std::string seenPath(const std::string& timestampFile) { return timestampFile + ".seen"; }

// The file's entries, in its order. Errors: the file system's, or
// "read <path>: larger than N bytes".
base::Result<SeenFile> loadSeenFile(const std::string& path);

// Replaces the file with `file`'s cover and entries.
base::Status saveSeenFile(const std::string& path, const SeenFile& file);

// The number of entries (identities remembered) of the file at `path`; 0
// for a missing file. Errors as loadSeenFile's.
base::Result<std::size_t> countSeen(const std::string& path);

}  // namespace app
