// Subjects of the tidy layout.
//
// tidySubject collapses each run of white space (Unicode White_Space, the
// no-break space among it; control characters too) in a title to one blank
// and trims it at both ends.
//
// subjectFromText makes a subject for an item without a title: the first
// words of its text (white space collapsed as above), whole when they fit
// `maxChars` characters (code points), else cut at the last blank that
// leaves room for "..." (a first word longer than that cut within it), with
// "..." after them. Empty text gives "".
//
// Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

// What a subject of a message holds: the 72 bytes of its field, less the zero.
inline constexpr std::size_t kSubjectChars = 71;

std::string tidySubject(std::string_view title);

std::string subjectFromText(std::string_view text, std::size_t maxChars = kSubjectChars);

}  // namespace app
