// The text form of one article in the digest:
//
//   ========================================
//   Date: <full date-time form>
//   Subj: <subject, control characters as blanks>
//   <empty line>
//   <body, or the subject when the body is empty>
//   <empty line>
//   <link>
//
// every line ending with a line feed.
#pragma once

#include <string>

#include "app/item/article.h"

namespace app {

// Appends the entry of `a` to `out`.
void appendDigestEntry(std::string& out, const article& a);

}  // namespace app
