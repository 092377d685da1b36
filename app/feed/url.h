// URL reference resolution (RFC 3986, section 5.2) for xml:base.
//
// resolveUrl(base, ref) resolves `ref` against `base` after a '/' has been
// appended to a non-empty base path that does not end in one (a base named
// in xml:base is taken as a directory). Dot segments are removed. An empty
// base leaves `ref` unchanged. Purely lexical: no escaping or validation
// beyond splitting into components. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace feeds {

std::string resolveUrl(std::string_view base, std::string_view ref);

}  // namespace feeds
