/*
 * Splits an address into scheme, authority, path, query and fragment as views into the input, then
 * builds resolved or normalised text from them. resolve takes each component from the reference or
 * the base, merges the paths and removes dot segments before joining the text again; resolveUrl
 * differs from resolveReference only in giving resolve a base path ending in '/'. withoutUserInfo
 * uses the authority view's offset in the input to erase from a copy, while cleanLink and
 * comparableUrl scan the raw text without split.
 */
#include "app/net/url.h"

#include <algorithm>

#include <optional>

namespace net {
namespace {

// The views point into the text given to split; an optional left unset means the part is absent,
// so "x?" has an empty query and "x" none. The path is always present, possibly empty.
struct Parts {
  std::optional<std::string_view> scheme, authority, query, fragment;
  std::string_view path;
};

// RFC 3986 appendix B.
Parts split(std::string_view s) {
  Parts p;
  std::size_t i = s.find_first_of(":/?#");
  // A scheme is taken only when the first of ":/?#" is a ':' past position 0, so "a/b:c" has none.
  if (i != std::string_view::npos && i > 0 && s[i] == ':') {
    bool ok = (s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z');
    for (std::size_t k = 1; k < i && ok; ++k) {
      char c = s[k];
      ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
    }
    // A bad scheme character, as in "1x:y", leaves the whole text to the authority and path steps.
    if (ok) {
      p.scheme = s.substr(0, i);
      s.remove_prefix(i + 1);
    }
  }
  if (s.starts_with("//")) {
    // The authority ends at the next '/', '?' or '#', so "//h?q" gives authority "h" and query
    // "q".
    std::size_t e = s.find_first_of("/?#", 2);
    p.authority = s.substr(2, e == std::string_view::npos ? std::string_view::npos : e - 2);
    s.remove_prefix(e == std::string_view::npos ? s.size() : e);
  }
  // The fragment is cut off before the query is searched, so a '?' inside the fragment stays in
  // it.
  if (std::size_t h = s.find('#'); h != std::string_view::npos) {
    p.fragment = s.substr(h + 1);
    s = s.substr(0, h);
  }
  if (std::size_t q = s.find('?'); q != std::string_view::npos) {
    p.query = s.substr(q + 1);
    s = s.substr(0, q);
  }
  p.path = s;
  return p;
}

std::string removeDotSegments(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // A ".." segment drops the last output segment and its slash: out "/a/b" with "/../c" left
      // becomes "/a" and then "/a/c".
      std::size_t slash = out.rfind('/');
      out.resize(slash == std::string::npos ? 0 : slash);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // The first segment, with its leading '/', is moved to the output unchanged.
      std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      if (next == std::string_view::npos) next = in.size();
      out.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  return out;
}

std::string merge(const Parts& base, std::string_view refPath) {
  if (base.authority && base.path.empty()) return "/" + std::string(refPath);
  std::size_t slash = base.path.rfind('/');
  if (slash == std::string_view::npos) return std::string(refPath);
  // The base path is kept through its last '/': "/a/b" and "c" give "/a/c".
  return std::string(base.path.substr(0, slash + 1)) + std::string(refPath);
}

// RFC 3986 section 5.2.2, with the base's path replaced by `basePath`.
std::string resolve(std::string_view baseText, Parts b, std::string_view ref) {
  Parts r = split(ref);

  std::optional<std::string_view> scheme, authority, query;
  std::string path;
  if (r.scheme) {
    scheme = r.scheme;
    authority = r.authority;
    path = removeDotSegments(r.path);
    query = r.query;
  } else {
    scheme = b.scheme;
    if (r.authority) {
      authority = r.authority;
      path = removeDotSegments(r.path);
      query = r.query;
    } else {
      authority = b.authority;
      // A reference with an empty path, such as "#f", keeps the base path, and the base query
      // unless it has its own.
      if (r.path.empty()) {
        path = std::string(b.path);
        query = r.query ? r.query : b.query;
      } else {
        path = removeDotSegments(r.path[0] == '/' ? std::string(r.path) : merge(b, r.path));
        query = r.query;
      }
    }
  }
  std::string out;
  out.reserve(baseText.size() + ref.size());
  if (scheme) out.append(*scheme).append(":");
  if (authority) out.append("//").append(*authority);
  out += path;
  if (query) out.append("?").append(*query);
  // The fragment always comes from the reference, never from the base.
  if (r.fragment) out.append("#").append(*r.fragment);
  return out;
}

}  // namespace

std::string resolveReference(std::string_view base, std::string_view ref) {
  if (base.empty()) return std::string(ref);
  return resolve(base, split(base), ref);
}

bool isRelativeReference(std::string_view ref) { return !split(ref).scheme; }

std::string withoutUserInfo(std::string_view url) {
  std::string out(url);
  const Parts p = split(url);
  if (!p.authority) return out;
  // The last '@' ends the user info, so in "u:p@s@h" only "h" is kept.
  const std::size_t at = p.authority->rfind('@');
  if (at == std::string_view::npos) return out;
  const std::size_t start = static_cast<std::size_t>(p.authority->data() - url.data());
  // Erasing at+1 characters from the authority's start removes the user info and its '@'.
  out.erase(start, at + 1);
  return out;
}

std::string resolveUrl(std::string_view base, std::string_view ref) {
  if (base.empty()) return std::string(ref);
  Parts b = split(base);
  std::string basePath(b.path);
  if (!basePath.empty() && basePath.back() != '/') basePath += '/';
  b.path = basePath;
  return resolve(base, b, ref);
}

std::string cleanLink(std::string_view link) {
  auto edge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!link.empty() && edge(link.front())) link.remove_prefix(1);
  while (!link.empty() && edge(link.back())) link.remove_suffix(1);
  std::string out;
  out.reserve(link.size());
  constexpr char kHex[] = "0123456789ABCDEF";
  auto escape = [&](unsigned char b) {
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  for (std::size_t i = 0; i < link.size(); ++i) {
    const auto b = static_cast<unsigned char>(link[i]);
    // Tab, line feed and carriage return are dropped anywhere in the link.
    if (b == '\t' || b == '\n' || b == '\r') continue;
    if (b < 0x20 || b == 0x7F) {
      escape(b);
    } else if (b == 0xC2 && i + 1 < link.size() && static_cast<unsigned char>(link[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(link[i + 1]) <= 0x9F) {
      escape(b);
      escape(static_cast<unsigned char>(link[++i]));
    } else {
      out += link[i];
    }
  }
  return out;
}

std::string comparableUrl(std::string_view url) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto startsNoCase = [&](std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    // The prefix must be given in lower case; only the text side is folded.
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (lower(s[i]) != prefix[i]) return false;
    return true;
  };
  std::string_view defaultPort;
  std::string_view rest;
  if (startsNoCase(url, "http://")) {
    defaultPort = "80";
    rest = url.substr(7);
  } else if (startsNoCase(url, "https://")) {
    defaultPort = "443";
    rest = url.substr(8);
  } else {
    return std::string(url);
  }
  // The fragment is dropped first, so a '/' or '?' inside it cannot end the authority.
  rest = rest.substr(0, rest.find('#'));
  const std::size_t authEnd = std::min(rest.find_first_of("/?"), rest.size());
  std::string_view authority = rest.substr(0, authEnd);
  std::string_view tail = rest.substr(authEnd);
  std::string_view user;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    user = authority.substr(0, at + 1);
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  if (const std::size_t colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::string(url);
  std::string out = "https://";
  out.append(user);
  std::string host(authority);
  for (char& c : host) c = lower(c);
  if (host.starts_with("www.") && host.size() > 4) host.erase(0, 4);
  out += host;
  if (!port.empty() && port != defaultPort) {
    out += ':';
    out.append(port);
  }
  if (tail.empty() || tail.front() == '?') out += '/';
  out.append(tail);
  return out;
}

}  // namespace net
