#include "app/net/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#include <fmt/format.h>

#include "app/version.h"
#include "base/memory.h"
#include "base/quote.h"
#include "base/url_redact.h"

namespace net {
namespace {

constexpr int kMaxRedirects = 10;
constexpr long kConnectTimeoutSeconds = 30;
// A body is reserved up front from its Content-Length, up to this much; a
// larger (or lying) length only means the rest grows as it arrives.
constexpr curl_off_t kMaxBodyReserve = 64 * 1024 * 1024;

// --- process-wide libcurl state -------------------------------------------
//
// The share handle holds the DNS cache and the TLS sessions, behind a lock
// each. The connection cache is not shared: libcurl's shared connection pool
// is not safe between threads that transfer at the same time (it corrupted
// the heap under a few thousand concurrent fetches). Each transfer keeps its
// own connection, which its redirects to the same host reuse.

struct Shared {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<Shared*>(user)->locks[data].lock();
}
void unlockShare(CURL*, curl_lock_data data, void* user) {
  static_cast<Shared*>(user)->locks[data].unlock();
}

Shared& shared() {
  static Shared* s = [] {
    curl_global_init(CURL_GLOBAL_ALL);
    auto* sh = new Shared;  // lives for the whole process
    sh->share = curl_share_init();
    curl_share_setopt(sh->share, CURLSHOPT_LOCKFUNC, lockShare);
    curl_share_setopt(sh->share, CURLSHOPT_UNLOCKFUNC, unlockShare);
    curl_share_setopt(sh->share, CURLSHOPT_USERDATA, sh);
    curl_share_setopt(sh->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(sh->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return sh;
  }();
  return *s;
}

// --- environment proxies --------------------------------------------------

std::string envAny(const char* upper, const char* lower) {
  if (const char* v = std::getenv(upper); v && *v) return v;
  if (const char* v = std::getenv(lower); v && *v) return v;
  return {};
}

std::string lowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

std::string_view trimBlank(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct UrlParts {
  std::string scheme, host, port;
};

bool splitUrl(const std::string& url, UrlParts& out) {
  CURLU* u = curl_url();
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  auto get = [&](CURLUPart part, std::string& dst, unsigned flags) {
    char* v = nullptr;
    if (curl_url_get(u, part, &v, flags) == CURLUE_OK && v) dst = v;
    curl_free(v);
  };
  if (ok) {
    get(CURLUPART_SCHEME, out.scheme, 0);
    get(CURLUPART_HOST, out.host, 0);
    get(CURLUPART_PORT, out.port, CURLU_DEFAULT_PORT);
    out.scheme = lowerAscii(out.scheme);
    out.host = lowerAscii(out.host);
    if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']')
      out.host = out.host.substr(1, out.host.size() - 2);
  }
  curl_url_cleanup(u);
  return ok;
}

bool isLoopback(const std::string& host) {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  in_addr a4;
  if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
  in6_addr a6;
  if (inet_pton(AF_INET6, host.c_str(), &a6) == 1) return IN6_IS_ADDR_LOOPBACK(&a6);
  return false;
}

// Does one NO_PROXY entry cover host:port? Entries are "*", an IP address, an
// IPv4 CIDR block, or a domain with an optional port: "example.com" covers the
// domain and its subdomains, ".example.com" and "*.example.com" only the
// subdomains.
bool noProxyMatch(std::string_view entry, const std::string& host, const std::string& port) {
  if (entry == "*") return true;
  if (auto slash = entry.find('/'); slash != std::string_view::npos) {
    std::string net(entry.substr(0, slash));
    // The prefix length: one or two digits, 0 to 32. A malformed entry
    // ("10.0.0.0/", "10.0.0.0/abc") covers nothing.
    std::string_view len = entry.substr(slash + 1);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (len.empty() || len.size() > 2 || !std::all_of(len.begin(), len.end(), digit)) return false;
    int bits = len.size() == 1 ? len[0] - '0' : (len[0] - '0') * 10 + (len[1] - '0');
    in_addr n, h;
    if (bits > 32 || inet_pton(AF_INET, net.c_str(), &n) != 1 || inet_pton(AF_INET, host.c_str(), &h) != 1)
      return false;
    uint32_t mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
    return (ntohl(n.s_addr) & mask) == (ntohl(h.s_addr) & mask);
  }
  std::string e(entry);
  in6_addr scratch;
  if (inet_pton(AF_INET6, e.c_str(), &scratch) == 1) return e == host;
  std::string ePort;
  if (auto colon = e.rfind(':'); colon != std::string::npos && e.find(']') == std::string::npos) {
    ePort = e.substr(colon + 1);
    e.resize(colon);
  }
  if (!e.empty() && e.front() == '[' && e.back() == ']') e = e.substr(1, e.size() - 2);
  if (e.empty()) return false;
  bool portOk = ePort.empty() || ePort == port;
  in_addr a4;
  if (inet_pton(AF_INET, e.c_str(), &a4) == 1 || inet_pton(AF_INET6, e.c_str(), &scratch) == 1)
    return e == host && portOk;
  if (e.starts_with("*.")) e.erase(0, 1);
  bool matchHost = e.front() != '.';
  if (matchHost) e.insert(0, ".");
  if (host.ends_with(e) || (matchHost && host == std::string_view(e).substr(1)))
    return portOk;
  return false;
}

// --- one request ------------------------------------------------------------

struct Transfer {
  std::string body;
  std::string statusLine;  // last status line seen, without CRLF
  long status = 0;
  bool discardBody = false;
  bool refusedBody = false;  // body not read because the status is not 2xx
  bool anyStatusBody = false;  // read the body whatever the status (form POSTs)
  CURL* curl = nullptr;
  int noProgressSeconds = 300;
  std::int64_t maxBodyBytes = 0;  // 0: no limit
  std::chrono::steady_clock::time_point lastMove;
  curl_off_t lastDown = -1, lastUp = -1;
  // Bytes moved (down + up) at the start and then about once a second, for
  // the lowest average rate; the front is the newest sample at least one
  // window old.
  struct Sample {
    std::chrono::steady_clock::time_point at;
    curl_off_t moved;
  };
  std::deque<Sample> samples;
  bool stalled = false;
  bool trickling = false;  // moving, but under 1 byte a second over the window
  curl_off_t trickled = 0;  // bytes moved in that window
  bool redirected = false;  // aborted after the headers of a redirect
  bool outOfMemory = false;  // the body could not be stored
  bool tooLarge = false;     // the body exceeds maxBodyBytes
  const std::atomic<bool>* cancel = nullptr;
  bool cancelled = false;
};

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    t->statusLine = std::string(line);
  } else if (line == "\r\n" || line == "\n") {
    // End of a header block. A redirect's body is never needed: stop here
    // rather than wait for a body without a length to end.
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    char* location = nullptr;
    if ((code == 301 || code == 302 || code == 303 || code == 307 || code == 308) &&
        curl_easy_getinfo(t->curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location &&
        *location) {
      t->redirected = true;
      return 0;
    }
  }
  return size * n;
}

// Does libcurl decode the body (a Content-Encoding it undoes)? Then the
// Content-Length counts the encoded bytes, not the ones stored.
bool curlDecodes(CURL* curl) {
  curl_header* h = nullptr;
  if (curl_easy_header(curl, "Content-Encoding", 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h) return false;
  std::string_view v = trimBlank(h->value);
  return !v.empty() && v != "identity";
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  long code = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
  if (code >= 300 && code < 400) return size * n;  // a redirect's body: skip it
  if ((code < 200 || code > 299) && !t->anyStatusBody) {
    t->refusedBody = true;
    return 0;  // abort: the body of an error reply is not read
  }
  // No exception may cross libcurl: a body that cannot be stored aborts
  // the transfer with an error.
  const std::size_t len = size * n;
  const std::size_t limit =
      t->maxBodyBytes > 0 ? static_cast<std::size_t>(t->maxBodyBytes) : static_cast<std::size_t>(-1);
  try {
    std::string& body = t->body;
    // The decoded body is capped: a longer one (a compression bomb, an
    // endless stream) ends the transfer.
    if (len > limit - body.size()) {
      t->tooLarge = true;
      return 0;
    }
    if (body.size() + len > body.capacity()) {
      // Room for the whole body at once when its length is known, else
      // twice the room; big buffers get huge pages (far fewer page faults:
      // the bench/workload.py "big" run, a 23.6 MB feed, takes about 3,030
      // page faults and 0.53 s of CPU with them, 8,140 and 0.65 s without).
      std::size_t want = std::min(std::max(body.capacity() * 2, body.size() + len), limit);
      curl_off_t length = -1;
      if (body.empty() &&
          curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length > 0) {
        if (static_cast<std::size_t>(length) > limit && !curlDecodes(t->curl)) {
          t->tooLarge = true;  // announced too long: not worth reading
          return 0;
        }
        want = std::max(want, std::min({static_cast<std::size_t>(length),
                                        static_cast<std::size_t>(kMaxBodyReserve), limit}));
      }
      base::reserveLarge(body, want);
    }
    body.append(data, len);
  } catch (const std::bad_alloc&) {
    t->outOfMemory = true;
    return 0;
  } catch (const std::length_error&) {
    t->outOfMemory = true;
    return 0;
  }
  return len;
}

int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
               curl_off_t ulnow) {
  (void)dltotal;
  (void)ultotal;
  auto* t = static_cast<Transfer*>(user);
  if (t->cancel && t->cancel->load(std::memory_order_relaxed)) {
    t->cancelled = true;
    return 1;
  }
  auto now = std::chrono::steady_clock::now();
  const auto window = std::chrono::seconds(t->noProgressSeconds);
  if (dlnow != t->lastDown || ulnow != t->lastUp) {
    t->lastDown = dlnow;
    t->lastUp = ulnow;
    t->lastMove = now;
  } else if (now - t->lastMove >= window) {
    t->stalled = true;
    return 1;
  }
  // The lowest rate: over any window, at least one byte a second on average.
  // A transfer that keeps to it, however slow, is never cut.
  const curl_off_t moved = dlnow + ulnow;
  if (t->samples.empty() || now - t->samples.back().at >= std::chrono::seconds(1))
    t->samples.push_back({now, moved});
  while (t->samples.size() >= 2 && now - t->samples[1].at >= window) t->samples.pop_front();
  const Transfer::Sample& oldest = t->samples.front();
  if (now - oldest.at >= window && moved - oldest.moved < t->noProgressSeconds) {
    t->trickling = true;
    t->trickled = moved - oldest.moved;
    return 1;
  }
  return 0;
}

const char* standardReason(long code) {
  switch (code) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

// "HTTP/1.1 404 Not Found" -> "404 Not Found"; a status line without a reason
// phrase (HTTP/2) gets the standard one.
std::string statusText(const std::string& statusLine, long code) {
  std::string_view s(statusLine);
  auto sp = s.find(' ');
  if (sp != std::string_view::npos) {
    s.remove_prefix(sp + 1);
    auto sp2 = s.find(' ');
    if (sp2 != std::string_view::npos && !trimBlank(s.substr(sp2 + 1)).empty())
      return std::string(s);
  }
  std::string r = std::to_string(code);
  if (const char* reason = standardReason(code); *reason) r += std::string(" ") + reason;
  return r;
}

enum class Method { kGet, kPost };

base::Result<HttpReply> perform(Method method, const std::string& url, std::string_view form,
                                const HttpOptions& opts) {
  Shared& sh = shared();
  const char* opName = method == Method::kGet ? "Get" : "Post";
  auto fail = [&](std::string_view reason) {
    return base::Error(fmt::format("{} {}: {}", opName, base::quote(base::redactUrl(url)), reason));
  };

  CURL* curl = curl_easy_init();
  if (!curl) return fail("cannot create a transfer");
  struct Cleanup {
    CURL* c;
    ~Cleanup() { curl_easy_cleanup(c); }
  } cleanup{curl};

  std::string current = url;
  std::string postBody(form);
  bool post = method == Method::kPost;
  struct HeaderList {
    curl_slist* h = nullptr;
    ~HeaderList() { curl_slist_free_all(h); }
    bool add(const std::string& line) {
      curl_slist* next = curl_slist_append(h, line.c_str());
      if (next) h = next;
      return next != nullptr;
    }
  } getHeaders, postHeaders;
  for (const std::string& line : opts.headers)
    if (!getHeaders.add(line) || !postHeaders.add(line)) return fail("out of memory for the headers");
  if (!postHeaders.add("Content-Type: application/x-www-form-urlencoded")) return fail("out of memory for the headers");
  const std::string& agent = opts.userAgent.empty() ? userAgent() : opts.userAgent;
  std::string movedTo;
  bool permanentSoFar = true;

  for (int redirects = 0;; ++redirects) {
    curl_easy_reset(curl);
    Transfer t;
    t.curl = curl;
    t.anyStatusBody = post;
    t.noProgressSeconds = opts.noProgressSeconds > 0 ? opts.noProgressSeconds : 1;
    t.maxBodyBytes = opts.maxBodyBytes;
    t.cancel = opts.cancel;
    t.lastMove = std::chrono::steady_clock::now();
    t.samples.push_back({t.lastMove, 0});
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
    curl_easy_setopt(curl, CURLOPT_SHARE, sh.share);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Reads of up to 256 KiB: a body of many megabytes takes a sixteenth of
    // the receive calls and appends of the default 16 KiB.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 262144L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    std::string proxy = proxyForUrl(current);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());  // "" = no proxy
    if (post) {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody.size()));
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, postHeaders.h);
    } else if (getHeaders.h) {
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, getHeaders.h);
    }

    CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && (t.refusedBody || t.redirected))) {
      if (t.cancelled) return fail("cancelled");
      if (t.stalled)
        return fail(fmt::format("no data received for {} seconds", t.noProgressSeconds));
      if (t.trickling)
        return fail(fmt::format("transfer too slow: {} bytes in {} seconds, under 1 byte per second",
                                t.trickled, t.noProgressSeconds));
      if (t.tooLarge)
        return fail(fmt::format("body larger than max_feed_size ({} bytes)", t.maxBodyBytes));
      if (t.outOfMemory) return fail("out of memory for the body");
      return fail(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    }

    bool isRedirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    char* location = nullptr;
    if (isRedirect) curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (isRedirect && location && *location) {
      if (redirects == kMaxRedirects) return fail(fmt::format("stopped after {} redirects", kMaxRedirects));
      current = location;
      permanentSoFar = permanentSoFar && (code == 301 || code == 308);
      if (permanentSoFar) movedTo = current;
      if (post && code != 307 && code != 308) post = false;  // the method becomes GET
      continue;
    }

    HttpReply reply;
    reply.status = code;
    reply.statusText = statusText(t.statusLine, code);
    if ((code >= 200 && code <= 299) || t.anyStatusBody) reply.body = std::move(t.body);
    reply.finalUrl = std::move(current);
    reply.movedTo = std::move(movedTo);
    for (curl_header* h = nullptr; (h = curl_easy_nextheader(curl, CURLH_HEADER, -1, h)) != nullptr;)
      reply.headers.emplace_back(h->name, trimBlank(h->value));
    return reply;
  }
}

}  // namespace

std::string_view HttpReply::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n.size() == name.size() && lowerAscii(n) == lowerAscii(name)) return v;
  }
  return {};
}

const std::string& userAgent() {
  static const std::string ua = [] {
    std::string_view v = app::kVersion;
    if (v.starts_with('v')) v.remove_prefix(1);
    return std::string(app::kProductName) + "/" + std::string(v);
  }();
  return ua;
}

std::optional<std::int64_t> retryAfterTime(std::string_view value, std::int64_t now) {
  value = trimBlank(value);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Delays beyond some 30 years are all the same here.
    constexpr std::int64_t kFar = std::int64_t{1} << 30;
    std::int64_t delay = 0;
    for (char c : value) delay = std::min(kFar, delay * 10 + (c - '0'));
    return now + delay;
  }
  const std::string text(value);
  const time_t base = static_cast<time_t>(now);
  const time_t t = curl_getdate(text.c_str(), &base);
  if (t == -1) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

std::string proxyForUrl(const std::string& url) {
  UrlParts p;
  if (!splitUrl(url, p)) return {};
  std::string proxy;
  if (p.scheme == "https") {
    proxy = envAny("HTTPS_PROXY", "https_proxy");
  } else if (p.scheme == "http") {
    // Under CGI, HTTP_PROXY may come from a client's "Proxy:" header.
    if (!std::getenv("REQUEST_METHOD")) proxy = envAny("HTTP_PROXY", "http_proxy");
  }
  if (proxy.empty() || isLoopback(p.host)) return {};
  std::string noProxy = lowerAscii(envAny("NO_PROXY", "no_proxy"));
  std::string_view rest(noProxy);
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view entry = trimBlank(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (!entry.empty() && noProxyMatch(entry, p.host, p.port)) return {};
  }
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

base::Result<HttpReply> httpGet(const std::string& url, const HttpOptions& opts) {
  return perform(Method::kGet, url, {}, opts);
}

base::Result<HttpReply> httpPostForm(const std::string& url, std::string_view formBody,
                                     const HttpOptions& opts) {
  return perform(Method::kPost, url, formBody, opts);
}

std::string formEncode(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace net
