// The timestamp file of a feed: one line, the time of the newest item handled,
// in RFC 1123 form with a numeric zone ("Tue, 07 Mar 2023 14:05:09 +0300"),
// with the fraction of a second after the seconds when it is not zero.
#pragma once

#include <string>

#include "base/result.h"
#include "base/time.h"

namespace app {

// Reads the stored time. Trailing CRs and LFs are ignored; nothing else is
// trimmed. Only a regular file of at most 4 KiB is read (a FIFO or device is
// refused without waiting on it). Errors: the file system's, or the time
// reader's naming the text (at most its first 64 bytes).
base::Result<base::Time> loadTimestamp(const std::string& path);

// Replaces the file atomically: writes a new "<file>.tmp" (mode 0644, created
// exclusively, never through a symbolic link), syncs it and renames it over
// the file, so a crash leaves either the old or the new time. A symbolic link
// at `path` is kept and the file it leads to is replaced; anything but a
// regular file there is refused. The temporary file is removed on failure.
base::Status saveTimestamp(const std::string& path, const base::Time& t);

// The line as stored, without the line feed.
std::string formatTimestamp(const base::Time& t);

}  // namespace app
