// UTF-8 to IBM code page 866 (the published IBM866 mapping).
//
// Every input character yields exactly one byte: U+0000..U+007F map to
// themselves, the characters of the code page's upper half to their bytes
// 80..FF hex, and every other character, as well as every byte that is not
// part of a valid UTF-8 sequence, to the substitute byte 1A hex. The
// conversion therefore never fails, and a text cut to n characters (each
// invalid byte counting as one) converts to exactly n bytes.
// Pure functions; safe on any number of threads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ftn {

inline constexpr char kCp866Substitute = 0x1A;

// The byte for code point `cp`; kCp866Substitute when the code page lacks it.
char cp866Byte(char32_t cp);

// The code point of byte `b`.
char32_t cp866Rune(unsigned char b);

// Converts characters from the front of `in` into `out`, at most `cap` bytes
// and at most `maxChars` characters. The converted characters are removed
// from `in` and counted down in `maxChars`; returns the bytes written.
// Stops when `in` is empty, `maxChars` is 0 or `out` is full.
std::size_t encodeCp866(std::string_view& in, std::size_t& maxChars, char* out, std::size_t cap);

// The whole text converted.
std::string toCp866(std::string_view in);

}  // namespace ftn
