// Character encodings of fetched documents.
//
// encodingForLabel maps a WHATWG Encoding Standard label ("latin1",
// "cp1251", "KOI8-R"; ASCII case and surrounding ASCII white space ignored)
// to its encoding's name ("windows-1252", "windows-1251", "koi8-r"), or
// nullopt for a label the standard does not know.
//
// toUtf8 converts `bytes` in the named encoding to UTF-8. Malformed input
// never fails: each malformed sequence becomes U+FFFD. The error is for the
// encodings that cannot be decoded at all ("replacement" family).
//
// validUtf8 is a fast check for UTF-8 input; sanitizeUtf8 replaces each
// invalid byte with U+FFFD.
//
// Thread-safe; each call uses its own converter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace feeds {

std::optional<std::string_view> encodingForLabel(std::string_view label);

base::Result<std::string> toUtf8(std::string_view bytes, std::string_view encodingName);

bool validUtf8(std::string_view s);
std::string sanitizeUtf8(std::string_view s);

}  // namespace feeds
