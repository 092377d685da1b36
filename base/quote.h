// Double-quoted, escaped text, as printed by the "%q" of every message.
//
// quote("a\"b") == "\"a\\\"b\"". Escapes: \" and \\; \a \b \f \n \r \t \v;
// other non-printable code points as \xNN (below 0x80), \uNNNN or \UNNNNNNNN
// (lower-case hex); each byte of invalid UTF-8 as \xNN. Printable means a
// Unicode letter, mark, number, punctuation or symbol, or the ASCII space.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

std::string quote(std::string_view s);

// A list of pairs: [["a" "b"] ["c" "d"]].
std::string quote(const std::vector<std::array<std::string, 2>>& pairs);

// True when the code point counts as printable for quote().
bool isPrintable(char32_t cp);

}  // namespace base
