// Transliteration: text made fit for a character set that lacks some of
// its characters, before the conversion (ftn/charset.h) turns what is left
// into the substitute byte 1A hex.
//
// For a single-byte set, when the text holds a character the set lacks (or
// an invisible one), the text is normalised (NFC, so that a letter written
// with a combining accent is the one letter the set may hold; only text with
// such a mark needs it), and then each character the set lacks is replaced,
// in this order:
//   - invisible format characters (Unicode's default-ignorable code points:
//     zero-width spaces and joiners, direction marks, the word joiner, the
//     byte-order mark, soft hyphens, variation selectors) are dropped, also
//     where the set holds them;
//   - common symbols get stand-ins: currency signs as their ISO codes
//     (EUR, GBP, ...), stars and bullets as "*", check and cross marks as
//     "v" and "x", the minus sign, the narrow spaces;
//   - with a German language hint ("de", "de-AT", ...): the umlauts as ae,
//     oe, ue (AE... in upper-case words), the low quotation marks as '"' and
//     "'" (ICU's de-ASCII rules);
//   - letters without their accents, typographic quotes, dashes, the
//     ellipsis, ligatures, guillemets, fractions and arrows as ASCII (ICU's
//     Latin-ASCII rules);
//   - compatibility forms as their plain letters and digits (NFKC:
//     full-width letters, superscript digits), again through Latin-ASCII;
//   - a combining mark left over (a stress mark on a Cyrillic letter) is
//     dropped.
// What still lacks a form in the set (emoji, CJK, most symbols) stays, for
// the conversion to substitute. Characters the set holds are never changed.
// UTF-8 text, and text without transliteration, is returned as it is.
//
// Pure functions; safe on any number of threads (each thread builds its
// own ICU transliterators, once per set and language, and keeps the plain
// forms of the characters it met). Text whose replacements depend on the
// characters around (combining marks; capital umlauts in German) goes
// through the transliterator whole, other text a character at a time.
#pragma once

#include <string>
#include <string_view>

#include "ftn/charset.h"

namespace ftn {

// Whether `lang`, a language tag ("de", "de-DE", "de_CH"; any case), is
// German.
bool isGerman(std::string_view lang);

// `in` transliterated for `e` (see above): `in` itself when nothing
// changes, else a view of `scratch`, which holds the new text.
std::string_view transliterate(const Encoding& e, std::string_view in, std::string& scratch);

// The same, as a new string.
std::string transliterated(const Encoding& e, std::string_view in);

}  // namespace ftn
