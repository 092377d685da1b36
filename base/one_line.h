// Feed text made safe for one-line places: a subject line, a log line.
//
// oneLine turns every control character (the C0 range, DEL and the C1 range
// U+0080 to U+009F) into one blank, so a title holding a line feed or a
// carriage return cannot start a line of its own in a digest, a packet's
// subject field or the log. Everything else, invalid UTF-8 included, is kept.
// clipText keeps at most `maxChars` characters (code points; an invalid
// byte counts as one) and marks a cut with "...".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// How much of a feed's text a log line quotes.
inline constexpr std::size_t kLogTextChars = 300;

std::string oneLine(std::string_view s);
// The same, appended to `out`.
void appendOneLine(std::string& out, std::string_view s);

std::string clipText(std::string_view s, std::size_t maxChars = kLogTextChars);

// oneLine(clipText(s)): feed text as a log line quotes it.
std::string logText(std::string_view s);

}  // namespace base
