// UTF-8 helpers. Invalid input is never an error here: each byte that is not
// part of a valid UTF-8 sequence is reported as one "invalid" unit of length 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base::utf8 {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Rune {
  char32_t cp;   // the code point, or kInvalid for an invalid byte
  int len;       // bytes taken: 1 to 4
};

// Decodes the code point starting at s[i] (i < s.size()). Overlong forms,
// surrogates and values above U+10FFFF are invalid.
Rune decodeMultiByte(std::string_view s, std::size_t i);  // s[i] >= 0x80
inline Rune decode(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1};
  return decodeMultiByte(s, i);
}

// Appends the UTF-8 form of cp (cp must be a valid scalar value; others
// append U+FFFD).
void append(std::string& out, char32_t cp);

// Byte length of the prefix of s holding at most n units (code points, each
// invalid byte counting as one).
std::size_t prefixBytes(std::string_view s, std::size_t n);

// Number of units (code points, each invalid byte counting as one).
std::size_t count(std::string_view s);

// True when s is entirely valid UTF-8.
bool valid(std::string_view s);

// s with every invalid byte replaced by U+FFFD.
std::string sanitize(std::string_view s);

// The characters of valid UTF-8 (the bytes that are not continuation
// bytes), counted eight bytes at a time; count(s) for valid text.
std::size_t countValid(std::string_view s);

// Unicode White_Space: tab, line feed, vertical tab, form feed, carriage
// return, blank, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000. An invalid byte is never white space.
bool isWhiteSpace(char32_t c);

// s without White_Space characters at both ends, or at its start.
std::string_view trimWhiteSpace(std::string_view s);
std::string_view trimLeftWhiteSpace(std::string_view s);

// The first and the last unit of s (s must not be empty).
char32_t firstUnit(std::string_view s);
char32_t lastUnit(std::string_view s);

}  // namespace base::utf8
