// A subject fitted to a packed message's subject field: 71 bytes as
// written, in the message's character set.
//
// fitSubject returns `subj` unchanged when it fits as written (after
// transliteration, when the encoding has it). A longer one is cut so that
// "..." ends it within the field: at the last blank that leaves room for the
// "..." (blanks and a comma, semicolon, colon or dash before it dropped), or,
// for a first word longer than that room, within the word. The text returned
// is then the transliterated one.
//
// Pure function, thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "ftn/charset.h"

namespace ftn {

std::string fitSubject(const Encoding& e, std::string_view subj);

}  // namespace ftn
