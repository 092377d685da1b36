// The timestamp file of a feed: one line, the time of the newest item handled,
// in RFC 1123 form with a numeric zone ("Tue, 07 Mar 2023 14:05:09 +0300"),
// with the fraction of a second after the seconds when it is not zero.
#pragma once

#include <string>

#include "base/result.h"
#include "base/time.h"

namespace app {

// Reads the stored time. Trailing CRs and LFs are ignored; nothing else is
// trimmed. Errors: the file system's, or the time reader's naming the text.
base::Result<base::Time> loadTimestamp(const std::string& path);

// Replaces the file atomically: writes "<path>.tmp" (mode 0644), syncs it and
// renames it over `path`, so a crash leaves either the old or the new time.
base::Status saveTimestamp(const std::string& path, const base::Time& t);

// The line as stored, without the line feed.
std::string formatTimestamp(const base::Time& t);

}  // namespace app
