// Text taken out of feed elements.
//
// extractText is the text of an element from its inner markup: trimmed;
// when it holds "<![CDATA[", the sections' contents joined (text before a
// section dropped, text after the last one decoded by decodeEntityRuns, an
// unterminated section decoded from where scanning stood); otherwise the
// whole decoded by decodeEntityRuns.
//
// plainTextAsHtml is plain text as HTML that renders to it: "&", "<" and ">"
// escaped, each line break (CR LF, CR or LF) a <br>.
//
// enclosureLength reads the size of an enclosure as written in an attribute:
// decimal digits, blanks around them allowed; 0 (not given) for anything
// else, a negative number or one beyond 2^62.
//
// Pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace feeds {

// The CDATA rule alone, on already trimmed text.
std::string stripCData(std::string_view s);

std::string extractText(std::string_view innerMarkup);

std::string plainTextAsHtml(std::string_view text);

std::int64_t enclosureLength(std::string_view s);

}  // namespace feeds
