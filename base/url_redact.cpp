#include "base/url_redact.h"

namespace base {

std::string redactUrl(std::string_view url) {
  std::size_t start = url.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  const std::string_view authority = url.substr(start, end - start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string out;
  out.reserve(url.size());
  out.append(url.substr(0, start + colon + 1));
  out.append("xxxxx");
  out.append(url.substr(start + at));
  return out;
}

std::string redactUrlIn(std::string text, std::string_view url) {
  if (url.empty()) return text;
  const std::string shown = redactUrl(url);
  if (shown == url) return text;
  for (std::size_t at = 0; (at = text.find(url, at)) != std::string::npos;) {
    text.replace(at, url.size(), shown);
    at += shown.size();
  }
  return text;
}

}  // namespace base
