/*
 * Builds subjects by collapsing white space. collapse does the work for both functions.
 * tidySubject passes the title's byte size as the limit, so the title is never cut.
 * subjectFromText passes maxChars, and when collapse goes past it, cuts back to a blank and adds
 * "...".
 */
#include "app/item/subject.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "base/utf8.h"

namespace app {

namespace {

// Blank means C0 and C1 controls, DEL, Unicode white space, zero-width space and the byte-order
// mark.
bool isBlank(char32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || u_isUWhiteSpace(static_cast<UChar32>(cp)) ||
         cp == 0x200B || cp == 0xFEFF;
}

// `s` with white space collapsed, and its characters counted; stops once
// more than `limit` characters are taken.
std::string collapse(std::string_view s, std::size_t limit, std::size_t& chars) {
  std::string out;
  // Reserves room for limit + 1 code points of up to four bytes each.
  out.reserve(std::min(s.size(), limit * 4 + 4));
  chars = 0;
  bool blank = false;
  // Stops after taking limit + 1 characters, so chars > limit tells the caller the text was cut.
  for (std::size_t i = 0; i < s.size() && chars <= limit;) {
    const base::utf8::Rune r = base::utf8::decode(s, i);
    // Invalid bytes are copied as they are. A blank only sets a flag, and a space is written just
    // before the next non-blank, so leading and trailing blanks vanish.
    if (r.cp != base::utf8::kInvalid && isBlank(r.cp)) {
      blank = !out.empty();
    } else {
      if (blank) {
        out.push_back(' ');
        ++chars;
        blank = false;
      }
      out.append(s.substr(i, static_cast<std::size_t>(r.len)));
      ++chars;
    }
    i += static_cast<std::size_t>(r.len);
  }
  return out;
}

}  // namespace

std::string tidySubject(std::string_view title) {
  std::size_t chars = 0;
  return collapse(title, title.size(), chars);
}

std::string subjectFromText(std::string_view text, std::size_t maxChars) {
  // At 4 there is room for one character plus "...".
  if (maxChars < 4) maxChars = 4;
  std::size_t chars = 0;
  std::string words = collapse(text, maxChars, chars);
  if (chars <= maxChars) return words;
  // The first maxChars - 3 characters, then back to the last blank in them.
  std::size_t end = 0;
  // For maxChars 10 and "alpha beta gamma", words is "alpha beta g". end stops after 7 characters
  // ("alpha b"), cut goes back to the blank at 5, and the result is "alpha...".
  for (std::size_t n = 0; n < maxChars - 3 && end < words.size(); ++n)
    end += static_cast<std::size_t>(base::utf8::decode(words, end).len);
  std::size_t cut = end;
  if (end < words.size() && words[end] != ' ') {
    const std::size_t blank = words.rfind(' ', end);
    if (blank != std::string::npos && blank > 0) cut = blank;
  }
  while (cut > 0 && (words[cut - 1] == ' ' || words[cut - 1] == ',' || words[cut - 1] == ';' ||
                     words[cut - 1] == ':' || words[cut - 1] == '-'))
    --cut;
  // If trimming emptied everything, the cut falls back to end, which splits a long first word.
  if (cut == 0) cut = end;
  words.resize(cut);
  words += "...";
  return words;
}

}  // namespace app
