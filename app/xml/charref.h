// HTML character references.
//
// decodeCharRefs decodes named ("&amp;", and the legacy names that may go
// without their semicolon, "&copy"), decimal ("&#169;") and hexadecimal
// ("&#xA9;") references as the HTML standard does in text: the longest known
// name wins, numeric references need no semicolon, code points 0x80..0x9F
// are read as windows-1252, and 0, surrogates and values above U+10FFFF
// become U+FFFD. Anything that is no reference is kept as it is.
//
// decodeEntityRuns is the decoding of feed text: every run from an ampersand
// to the next semicolon is decoded as above; an ampersand with no semicolon
// after it, or whose run holds a blank, stops the decoding and the rest is
// kept unchanged.
//
// Both are pure functions of their input, thread-safe, and linear in time.
#pragma once

#include <string>
#include <string_view>

namespace xml {

std::string decodeCharRefs(std::string_view s);

std::string decodeEntityRuns(std::string_view s);

// Appends the decoding of `s` to `out` (same rules as above).
void appendCharRefs(std::string& out, std::string_view s);
void appendEntityRuns(std::string& out, std::string_view s);

}  // namespace xml
