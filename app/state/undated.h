// How an item is named in the seen file (app/state/seen_file.h) and in the
// MSGID of an undated item.
//
// An item is named by its identifier: its GUID, else its link, else
// "sha256:" and the SHA-256 (64 lower-case hex digits) of its title, a NUL
// byte and its description. A GUID or link that cannot stand as one line of
// the file as it is (longer than kMaxIdBytes, not valid UTF-8, holding a
// control character or a line or paragraph separator, or itself beginning
// with "sha256:") is replaced by "sha256:" and the SHA-256 of its text. An
// identifier is thus one line of at most kMaxIdBytes bytes, and the same
// item always has the same identifier; its MSGID is made from it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/feed/item.h"
#include "app/state/seen_file.h"

namespace app {

inline constexpr std::size_t kMaxIdBytes = 256;

// "sha256:" and the SHA-256 of the item's title, a NUL byte and its
// description.
std::string contentId(const feeds::Item& item);

// The identifier of an item: its GUID, else its link, else contentId().
std::string undatedId(const feeds::Item& item);

// `text` as an identifier: as it is when it can stand as one line of the
// seen file, else "sha256:" and the SHA-256 of it.
std::string storableId(std::string_view text);

// "sha256:" and the SHA-256 of `text` in lower-case hex.
std::string sha256Id(std::string_view text);

}  // namespace app
