// Character encodings of fetched documents.
//
// encodingForLabel maps a WHATWG Encoding Standard label ("latin1",
// "cp1251", "KOI8-R"; ASCII case and surrounding ASCII white space ignored)
// to its encoding's name ("windows-1252", "windows-1251", "koi8-r"), or
// nullopt for a label the standard does not know.
//
// toUtf8 converts `bytes` in the named encoding to UTF-8. Malformed input
// never fails: each malformed sequence, and each byte the encoding does not
// map, becomes U+FFFD; `replaced`, when given, receives how many there were.
// The error is for the encodings that cannot be decoded at all
// ("replacement" family).
//
// validUtf8 is a fast check for UTF-8 input; sanitizeUtf8 replaces each
// invalid byte with U+FFFD, and invalidUtf8Units counts those bytes.
//
// undeclaredEncoding names what a document that says nothing of its
// encoding is read in, as browsers and feed readers do: "utf-8" when the
// bytes are valid UTF-8, or when its invalid bytes are fewer than its valid
// multi-byte characters (UTF-8 with a few stray bytes); else
// "windows-1252" (Latin-1 text, whose accented letters are single bytes).
//
// contentTypeCharset gives the charset parameter of an HTTP Content-Type
// value ("text/xml; charset=\"KOI8-R\"" gives "KOI8-R"), "" when it has none.
//
// Thread-safe; each call uses its own converter.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace xml {

std::optional<std::string_view> encodingForLabel(std::string_view label);

base::Result<std::string> toUtf8(std::string_view bytes, std::string_view encodingName,
                                 std::size_t* replaced = nullptr);

bool validUtf8(std::string_view s);
std::string sanitizeUtf8(std::string_view s);
std::size_t invalidUtf8Units(std::string_view s);
std::string_view undeclaredEncoding(std::string_view s);

std::string contentTypeCharset(std::string_view contentType);

}  // namespace xml
