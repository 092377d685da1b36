// Items without a publication time ("undated: first_seen"): how each is
// named, and the file that remembers the ones already written.
//
// An undated item is named by its identifier: its GUID, else its link, else
// "sha256:" and the SHA-256 (64 lower-case hex digits) of its title, a NUL
// byte and its description. A GUID or link that cannot stand as one line of
// the file as it is (longer than kMaxIdBytes, not valid UTF-8, holding a
// control character or a line or paragraph separator, or itself beginning
// with "sha256:") is replaced by "sha256:" and the SHA-256 of its text. An
// identifier is thus one line of at most kMaxIdBytes bytes, and the same
// item always has the same identifier; its MSGID is made from it.
//
// The seen file, "<timestamp_file>.seen", holds the identifiers of the
// undated items written, one per line ending in a line feed. It is replaced
// like the timestamp file (base::replaceFile) and read only as a regular file
// of at most kMaxSeenFileBytes. It keeps at most kMaxSeenIds identifiers:
// those of the undated items in the feed now that were written (at this run
// or before), in the feed's order, then the others of the file before, most
// recently seen first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/feed/item.h"
#include "base/result.h"

namespace app {

inline constexpr std::size_t kMaxSeenIds = 4096;
inline constexpr std::size_t kMaxIdBytes = 256;
inline constexpr std::size_t kMaxSeenFileBytes = kMaxSeenIds * (kMaxIdBytes + 1);

// The identifier of an undated item.
std::string undatedId(const feeds::Item& item);

// "sha256:" and the SHA-256 of `text` in lower-case hex.
std::string sha256Id(std::string_view text);

inline std::string seenPath(const std::string& timestampFile) { return timestampFile + ".seen"; }

// The identifiers in the file, in its order, without empty lines (a
// carriage return ending a line is dropped). A missing file holds none.
// Errors: the file system's, or "read <path>: larger than N bytes".
base::Result<std::vector<std::string>> loadSeen(const std::string& path);

// What the file holds next: `current` (the identifiers of the undated items
// in the feed now that were written, this run or before, in the feed's
// order), then those of `before` not among them, in their order; at most
// kMaxSeenIds in all.
std::vector<std::string> nextSeen(const std::vector<std::string>& current, const std::vector<std::string>& before);

// Replaces the file with `ids`, one per line.
base::Status saveSeen(const std::string& path, const std::vector<std::string>& ids);

}  // namespace app
