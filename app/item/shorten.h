// The URL-shortening client.
//
// shortenUrl POSTs the form "url=<link>" to the service and reads its JSON
// reply {"result_url": ..., "error": ...} (member names in any letter case).
// On success it returns the short link (possibly empty); on every failure the
// error, and the caller keeps its link. Safe for concurrent use: the HTTP
// client underneath is shared by the whole process.
//
// A service that does not answer at all (no connection, a time-out, a reset)
// is not asked again by the same client: after the first such failure
// answering() is false, and the caller keeps its links without asking.
#pragma once

#include <atomic>
#include <string>

#include "base/result.h"

namespace app {

inline constexpr const char* kShortenHost = "cleanuri.com";

class UrlShortener {
 public:
  // `endpoint` is the service address; only tests pass another one.
  explicit UrlShortener(std::string endpoint = std::string("https://") + kShortenHost + "/api/v1/shorten")
      : endpoint_(std::move(endpoint)) {}

  // `gaveUp`, when given, is set to true by the one call whose failure to
  // get an answer made answering() false.
  base::Result<std::string> shortenUrl(const std::string& link, bool* gaveUp = nullptr) const;

  // False once a request got no answer.
  bool answering() const { return !silent_.load(std::memory_order_relaxed); }

 private:
  std::string endpoint_;
  mutable std::atomic<bool> silent_{false};
};

// Reads the service's reply body: the short link, or the JSON reader's error,
// or "cleanuri.com returned error <text>".
base::Result<std::string> readShortenReply(std::string_view body);

}  // namespace app
