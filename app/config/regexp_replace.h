// Regular-expression replacement over a whole text.
//
// replaceAll replaces every match of `re` in `text`, left to right and without
// overlap, by `tmpl` expanded for that match. After an empty match the search
// moves on one character; an empty match right where the previous match ended
// is not replaced, unless it is at the very start of the text.
//
// In the template, $name or ${name} is replaced by a group: the name is the
// longest run of letters, digits and '_' ($1x names the group "1x"); a name of
// ASCII digits without a leading zero (or "0") is a group number, anything
// else a named group. A missing or non-participating group gives "". "$$"
// gives "$"; a '$' that starts no valid reference is copied as it is.
// Safe for concurrent use of one RE2 from many threads.
#pragma once

#include <re2/re2.h>

#include <string>
#include <string_view>

namespace app {

std::string replaceAll(const RE2& re, std::string_view text, std::string_view tmpl);

}  // namespace app
