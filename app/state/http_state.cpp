/*
 * Reads and writes a small "name: value" text file holding HTTP validators (etag, last-modified)
 * and a retry-until count of seconds. Loading takes a missing file as empty state, skips blank
 * lines, ignores unknown names and fails with the line number of a malformed line. Saving removes
 * the file when the state is empty, and otherwise replaces it with only the fields that are set.
 */
#include "app/state/http_state.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <fmt/format.h>

#include "base/file.h"

namespace app {
namespace {

// Accepts 1 to 18 decimal digits only, with no sign; 18 digits keep v * 10 within int64, e.g.
// 999999999999999999 fits.
bool parseSeconds(std::string_view s, std::int64_t& out) {
  if (s.empty() || s.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

// Rejects control bytes other than tab, so a stored value can never hold a line feed that would
// split its line in the file.
bool storableValidator(std::string_view value) {
  if (value.empty() || value.size() > kMaxValidatorBytes) return false;
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

base::Result<HttpState> loadHttpState(const std::string& path) {
  HttpState state;
  auto data = base::readSmallFile(path, kMaxHttpStateBytes);
  if (!data) {
    if (data.error().sysErrno() == ENOENT) return state;
    return data.error();
  }
  std::string_view text = *data;
  for (int number = 1; !text.empty(); ++number) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a line feed is taken whole.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty()) continue;
    auto bad = [&](std::string_view what) {
      return base::Error(fmt::format("read {}: line {}: {}", path, number, what));
    };
    std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return bad("no \"name: value\"");
    std::string_view name = line.substr(0, colon), value = line.substr(colon + 2);
    if (name == "etag" || name == "last-modified") {
      if (!storableValidator(value)) return bad("not a validator");
      (name == "etag" ? state.etag : state.lastModified) = std::string(value);
    } else if (name == "retry-until") {
      std::int64_t until = 0;
      if (!parseSeconds(value, until)) return bad("not a number of seconds");
      state.retryUntil = until;
    }
  }
  return state;
}

base::Status saveHttpState(const std::string& path, const HttpState& state) {
  if (state.empty()) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return base::Error(fmt::format("remove {}: {}", path, std::strerror(errno)));
    return base::ok();
  }
  std::string text;
  if (!state.etag.empty()) text += "etag: " + state.etag + "\n";
  if (!state.lastModified.empty()) text += "last-modified: " + state.lastModified + "\n";
  if (state.retryUntil) text += fmt::format("retry-until: {}\n", *state.retryUntil);
  return base::replaceFile(path, text);
}

}  // namespace app
