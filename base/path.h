// Lexical handling of '/'-separated paths (no file system access).
#pragma once

#include <string>
#include <string_view>

namespace base {

// Shortest equivalent path: repeated slashes merged, "." elements dropped,
// each ".." removed with the name before it ("/.." is "/"), no trailing
// slash except for the root; the empty result is ".".
std::string cleanPath(std::string_view p);

// The directory part: everything up to the last '/', cleaned; "." when there
// is no '/'.
std::string dirPath(std::string_view p);

// The last element: everything after the last '/' (trailing slashes ignored).
std::string basePath(std::string_view p);

// a + "/" + b, cleaned.
std::string joinPath(std::string_view a, std::string_view b);

}  // namespace base
