// Small text helpers shared by the renderer and the table drawer. Texts are
// UTF-8 (invalid bytes count as one character each and are never space).
// All functions are pure and thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace render {

// Unicode White_Space: tab, line feed, vertical tab, form feed, carriage
// return, blank, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
bool isSpace(char32_t c);

// s without White_Space characters at both ends.
std::string_view trimSpace(std::string_view s);
// s without White_Space characters at its start.
std::string_view trimLeftSpace(std::string_view s);

// First and last character of s (s must not be empty).
char32_t firstRune(std::string_view s);
char32_t lastRune(std::string_view s);

}  // namespace render
