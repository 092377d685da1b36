// The process-wide HTTP client (libcurl).
//
// httpGet/httpPostForm make one request and return the final reply: status
// code, status text ("404 Not Found") and the whole body. Redirects are
// followed (at most 10; the 11th gives an error ending in "stopped after 10
// redirects"), gzip transfer coding is decoded, TLS peers are verified, the
// connection phase may take 30 seconds, and proxies come from HTTP_PROXY,
// HTTPS_PROXY and NO_PROXY (or their lower-case forms; loopback addresses are
// never proxied). There is no overall time limit, but a transfer during which
// no byte moves for HttpOptions::noProgressSeconds is aborted, and so is one
// that moves fewer bytes than that many seconds over any such window (under
// 1 byte a second on average). A decoded body longer than
// HttpOptions::maxBodyBytes ends the transfer with an error naming the limit.
// A transfer whose HttpOptions::cancel turns true ends with the error
// "cancelled".
//
// The reply is returned whatever its status; a non-2xx reply to a GET carries
// only the status and headers (its body is not read), a reply to a POST
// always its body. It names the address it came from after redirects and,
// when the redirects from the start were permanent ones (301, 308), where
// they led. Transport failures are errors naming the method and the address
// (its password, if any, shown as "xxxxx"), as in
// `Get "http://127.0.0.1:1/x": <reason>`.
//
// A request carries "User-Agent" (HttpOptions::userAgent, else the product
// token), "Accept-Encoding: gzip" and the HttpOptions::headers, on every hop
// of its redirects.
//
// Thread safety: all functions may be called from many threads at once. One
// libcurl global setup and one DNS and TLS-session cache are shared by every
// call; connections are not shared between calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace net {

// The default cap on a decoded body: 64 MiB.
inline constexpr std::int64_t kDefaultMaxBodyBytes = 64 * 1024 * 1024;

struct HttpOptions {
  // A transfer that receives (or sends) no byte for this long is aborted,
  // and so is one that averages under 1 byte a second over this long.
  int noProgressSeconds = 300;
  // The longest decoded body read; 0: no limit.
  std::int64_t maxBodyBytes = kDefaultMaxBodyBytes;
  // When set and it becomes true, the transfer is given up within about a
  // second ("cancelled"); it must outlive the call.
  const std::atomic<bool>* cancel = nullptr;
  // The User-Agent sent; empty: the product token (userAgent()).
  std::string userAgent;
  // Further request headers, each "Name: value".
  std::vector<std::string> headers;
};

struct HttpReply {
  long status = 0;
  std::string statusText;  // "404 Not Found"
  std::string body;        // for a GET, empty unless the status is 2xx
  std::string finalUrl;    // the address the reply came from, after redirects
  // Where the redirects led while every one from the start was permanent
  // (301, 308): the target of the last of them; "" when the first redirect
  // was not permanent, or there was none.
  std::string movedTo;
  // The headers of the reply, names as sent, values without the blanks
  // around them.
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the first header of this name (ASCII case ignored), "" when
  // absent.
  std::string_view header(std::string_view name) const;
};

// The User-Agent product token sent with every request ("quorvane/0.3").
const std::string& userAgent();

base::Result<HttpReply> httpGet(const std::string& url, const HttpOptions& opts = {});

// POST of an application/x-www-form-urlencoded body.
base::Result<HttpReply> httpPostForm(const std::string& url, std::string_view formBody,
                                     const HttpOptions& opts = {});

// The form encoding: letters, digits, '-', '_', '.', '~' kept; blank -> '+';
// every other byte as %XX with upper-case hex digits.
std::string formEncode(std::string_view s);

// The time a Retry-After value names, in seconds since the epoch: `now`
// plus its delay in seconds ("120"), or its HTTP date ("Wed, 21 Oct 2026
// 07:28:00 GMT"); nullopt when it is neither.
std::optional<std::int64_t> retryAfterTime(std::string_view value, std::int64_t now);

// The proxy to use for `url` given the environment, or "" for none. Exposed
// for tests.
std::string proxyForUrl(const std::string& url);

}  // namespace net
