// What is wrong with an echo area name, for the hint after the error of an
// invalid one: an echo name is 1 to 60 bytes, each printable ASCII without
// the blank (33 to 126).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

inline constexpr std::size_t kMaxEchoNameBytes = 60;

// "" for a valid name; else the first fault: "a blank at column 6", "the
// byte C3 (not ASCII) at column 3", "a control character (09) at column 1",
// "61 bytes, 1 more than 60". Columns count bytes from 1.
std::string echoNameFault(std::string_view echo);

// The hint line of the feed `feedName` whose echo name has `fault`.
std::string echoNameHint(std::string_view feedName, std::string_view echo, std::string_view fault);

}  // namespace app
