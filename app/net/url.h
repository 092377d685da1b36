// URL reference resolution (RFC 3986, section 5.2) for xml:base.
//
// resolveReference(base, ref) resolves `ref` against `base` exactly as RFC
// 3986 says (the last segment of the base's path is replaced); it is how an
// xml:base is resolved against the base of its parent element.
//
// resolveUrl(base, ref) resolves `ref` against `base` after a '/' has been
// appended to a non-empty base path that does not end in one (a base named
// in xml:base is taken as a directory). Dot segments are removed. An empty
// base leaves `ref` unchanged. Purely lexical: no escaping or validation
// beyond splitting into components.
//
// isRelativeReference is true for a reference without a scheme
// ("/a/b", "b.html", "//host/x", "?q"). withoutUserInfo drops the user
// name and password of an address ("http://u:pw@h/x" gives "http://h/x"), so
// that links made from a feed's address never carry them. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace net {

std::string resolveReference(std::string_view base, std::string_view ref);
std::string resolveUrl(std::string_view base, std::string_view ref);
bool isRelativeReference(std::string_view ref);
std::string withoutUserInfo(std::string_view url);

// A link as one clean line, the way a URL parser reads it: control
// characters and blanks at either end removed, tab, line feed and carriage
// return inside removed, every other control character (C0, DEL, and the C1
// range U+0080..U+009F) percent-encoded as its UTF-8 bytes (ESC as %1B).
// Everything else is kept as it is. Thread-safe.
std::string cleanLink(std::string_view link);

// A web address in the form two addresses of the same page share: "http"
// and "https" alike (written "https://"), the host in lower case without a
// leading "www.", no port that is the scheme's default, "/" for an empty
// path, no fragment. The user name, path and query stay as they are, so
// addresses that differ in them stay different. Text that is no http or
// https address is returned as it is. Thread-safe.
std::string comparableUrl(std::string_view url);

}  // namespace net
