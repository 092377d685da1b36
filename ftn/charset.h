// Character sets of echomail messages and the conversion of UTF-8 text into
// them.
//
// The single-byte sets map U+0000..U+007F to themselves and the characters of
// their upper half to the bytes 80..FF hex (tables generated from Python's
// codecs by scripts/gen_charset_tables.py); every other character, and every
// byte that is not part of valid UTF-8, becomes the substitute byte 1A hex.
// UTF8 copies valid UTF-8 as it is and writes U+FFFD for each invalid byte.
//
// With transliteration (ftn/transliterate.h), a character the set lacks is
// first replaced by its plain form (typographic quotes, dashes, accents
// dropped, EUR, ...); only what has none is substituted. encodeAll and the
// packed-message writer transliterate the text before converting it;
// encodeText converts the text as it is.
//
// Byte 8D hex is read by some FTN software as a soft carriage return and
// shown as a blank or dropped. With SoftCr::LatinH the sets that hold a
// letter there write its look-alike instead, so that byte 8D never occurs:
// CP866's capital En (Н) becomes Latin H, CP437's and CP850's i grave (ì)
// becomes i. Other sets are unchanged by it.
//
// Pure functions; safe on any number of threads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ftn {

// The character sets a message can be written in.
enum class Charmap { CP866, CP437, CP850, CP1251, KOI8R, LATIN1, UTF8 };

// The set called `name`, in any letter case: CP866, CP437, CP850, CP1251,
// KOI8-R, LATIN-1 (ISO-8859-1) or UTF-8; nullopt for any other name.
std::optional<Charmap> charmapByName(std::string_view name);

// Its name as above ("KOI8-R").
std::string_view charmapName(Charmap m);

// The value of its CHRS control line: identifier and level ("KOI8-R 2",
// "UTF-8 4").
std::string_view chrsValue(Charmap m);

// Every name, for messages: "CP866, CP437, CP850, CP1251, KOI8-R, LATIN-1, UTF-8".
std::string_view charmapNames();

// What is written for the character at byte 8D hex (see above).
enum class SoftCr { Keep, LatinH };

// How text is converted.
struct Encoding {
  Charmap map = Charmap::CP866;
  bool transliterate = false;
  SoftCr softCr = SoftCr::Keep;
  // The text's language tag ("de-DE"), a hint for transliteration; may be
  // empty. Must outlive the Encoding's use.
  std::string_view language = {};
};

// Whether the single-byte set `m` holds code point `cp` (UTF8 holds every
// one).
bool inCharmap(Charmap m, char32_t cp);

// Converts characters from the front of `in` into `out`, at most `cap`
// bytes now and at most `budget` bytes in all. The converted characters are
// removed from `in` and their bytes counted down in `budget`; returns the
// bytes written. A character whose bytes would exceed the budget ends the
// text there (the budget becomes 0); one that does not fit into `cap` stays
// in `in` for the next call. Without transliteration, a single-byte set
// gives one byte per character, so the budget is a count of characters.
// The text is converted as it is, without transliteration.
std::size_t encodeText(const Encoding& e, std::string_view& in, std::size_t& budget, char* out, std::size_t cap);

// The whole text converted (transliterated first when `e` says so).
std::string encodeAll(const Encoding& e, std::string_view in);

// Text of the set `m` back in UTF-8, as a reader of the message sees it: the
// substitute byte 1A hex becomes `substituteMark`, a byte the set leaves
// undefined U+FFFD. UTF8 text is copied (its 1A bytes marked as well).
std::string decodeAll(Charmap m, std::string_view in, std::string_view substituteMark);

}  // namespace ftn
