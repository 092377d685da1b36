// Addresses as they may be shown in log lines and error texts: a password in
// the user information of a URL is replaced by "xxxxx", the user name kept.
//
// redactUrl("http://user:pw@host/x") == "http://user:xxxxx@host/x"; a URL
// without a password comes back unchanged. Only the text between "://" and
// the first '/', '?' or '#' after it (the authority) is looked at; its last
// '@' ends the user information and its first ':' starts the password. Text
// without "://" is taken as an authority from its start.
#pragma once

#include <string>
#include <string_view>

namespace base {

std::string redactUrl(std::string_view url);

// `text` with every occurrence of `url` replaced by redactUrl(url); the text
// unchanged when the URL holds no password.
std::string redactUrlIn(std::string text, std::string_view url);

}  // namespace base
