// Long string literals of a JSON document, kept out of the JSON library's way.
//
// The JSON library copies every character of every string it reads, twice;
// in a JSON Feed almost all bytes are in a few long strings (the items'
// HTML). cutLongStrings copies a document into a skeleton in which each
// string literal whose contents (the bytes between its quotes) are
// kLongString bytes or more is left empty, and lists the emptied literals by
// their ordinal among all the literals of the document, keys included, with
// their contents as views into the document. A reader that counts the
// literals the library hands it (keys and string values, in document order)
// knows which of them were emptied, and decodes their contents when it needs
// them, with decodeJsonString.
//
// Only a literal that the JSON library would accept as it stands is emptied,
// so the skeleton is valid JSON exactly when the document is: a literal with
// a raw control character, an unknown escape, a \u escape without four hex
// digits or a surrogate out of its pair makes cutLongStrings give up
// (nullopt), and the caller reads the whole document. The document must be
// valid UTF-8 (the library checks that too, and the cut strings are not
// looked at again).
//
// decodeJsonString gives the text of such a literal's contents, decoded as
// the JSON library decodes it (escapes, and UTF-16 surrogate pairs, to
// UTF-8).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace feeds {

inline constexpr std::size_t kLongString = 64;

struct CutString {
  std::size_t ordinal;        // among all the string literals of the document, from 0
  std::string_view contents;  // between the quotes, still escaped
};

struct JsonSkeleton {
  std::string text;
  std::vector<CutString> cut;  // by ordinal
};

std::optional<JsonSkeleton> cutLongStrings(std::string_view document);

void appendJsonString(std::string& out, std::string_view contents);
std::string decodeJsonString(std::string_view contents);

}  // namespace feeds
