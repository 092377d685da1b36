/*
 * Builds the --check report by probing the filesystem and parsing feed urls, without network
 * access. Each probe returns an empty string when all is well and a reason otherwise. checkConfig
 * gathers the reasons per subject into one report line each and counts every reason as a problem.
 * Rules broken in validation end the report before any probe, since the configuration may then be
 * incomplete.
 */
#include "app/config/check.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/path.h"
#include "base/quote.h"

namespace app {

namespace {

// "" when this user may create files in `dir`, else the reason.
std::string dirProblem(const std::string& dir) {
  struct stat st {};
  // Any stat failure, such as a missing directory, is reported with the system's message.
  if (::stat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a directory";
  // Creating a file needs both write and search permission on the directory; access() tests them
  // for the real user ID.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return fmt::format("not writable by this user: {}", std::strerror(errno));
  return {};
}

// "" when a file at `path` can be opened for appending (created if missing).
std::string appendProblem(const std::string& what, const std::string& path) {
  struct stat st {};
  // An existing file must itself be a writable regular file; a missing one only needs a directory
  // it can be created in.
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fmt::format("{} {} is not a regular file", what, base::quote(path));
    if (::access(path.c_str(), W_OK) != 0)
      return fmt::format("{} {} is not writable by this user: {}", what, base::quote(path), std::strerror(errno));
    return {};
  }
  const std::string dir = base::dirPath(path);
  if (std::string why = dirProblem(dir); !why.empty())
    return fmt::format("directory {} of {} {}: {}", base::quote(dir), what, base::quote(path), why);
  return {};
}

std::string timestampProblem(const std::string& path) {
  // The directory is checked first and in every case, because the time is written through a
  // temporary file in it even when the file exists.
  const std::string dir = base::dirPath(path);
  if (std::string why = dirProblem(dir); !why.empty())
    return fmt::format("directory {} of timestamp_file {}: {}", base::quote(dir), base::quote(path), why);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fmt::format("timestamp_file {} is not a regular file", base::quote(path));
    // An existing file only has to be readable, because a rename replaces it instead of a write in
    // place; a missing file passes.
    if (::access(path.c_str(), R_OK) != 0)
      return fmt::format("timestamp_file {} is not readable by this user: {}", base::quote(path),
                         std::strerror(errno));
  }
  return {};
}

std::string urlProblem(const std::string& url) {
  // The flags a transfer of the HTTP library parses its address with.
  CURLU* u = curl_url();
  if (!u) return "the url cannot be parsed: out of memory";
  // CURLU_NON_SUPPORT_SCHEME keeps the parse from refusing schemes this build lacks, and
  // CURLU_GUESS_SCHEME accepts a url without a scheme, so both are checked by hand below.
  const CURLUcode parsed = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  curl_url_cleanup(u);
  if (parsed != CURLUE_OK) return fmt::format("the url cannot be parsed: {}", curl_url_strerror(parsed));
  const std::size_t colon = url.find("://");
  if (colon == std::string::npos) return "the url has no scheme (http:// or https://)";
  const std::string scheme = url.substr(0, colon);
  if (!base::equalsIgnoreAsciiCase(scheme, "http") && !base::equalsIgnoreAsciiCase(scheme, "https"))
    return fmt::format("the url scheme {} is not supported (http or https only)", base::quote(scheme));
  const std::size_t start = colon + 3;
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  std::string_view host = std::string_view(url).substr(start, end - start);
  if (std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (host.empty() || host.front() == ':') return "the url has no host";
  return {};
}

}  // namespace

bool checkConfig(const config& cfg, const std::vector<base::Error>& broken, std::string& report) {
  std::size_t problems = 0;
  // Unknown keys count as problems but do not stop the checks of the files below.
  for (const UnknownKey& k : cfg.unknownKeys) {
    report += unknownKeyWarning(k);
    report += '\n';
    ++problems;
  }
  for (const base::Error& e : broken) {
    report += e.message();
    report += '\n';
    ++problems;
  }
  // With broken rules the summary follows them at once, and no directory, file or url is probed.
  if (!broken.empty()) {
    report += fmt::format("configuration has {} problem{}\n", problems, problems == 1 ? "" : "s");
    return false;
  }
  // Each reason adds to problems and the reasons are joined as "subject r1; r2"; with none, `fine`
  // is appended instead.
  auto line = [&](const std::string& subject, const std::vector<std::string>& found, const std::string& fine) {
    std::string l = subject;
    if (found.empty()) {
      l += fine;
    } else {
      problems += found.size();
      for (std::size_t i = 0; i < found.size(); ++i) l += (i == 0 ? " " : "; ") + found[i];
    }
    report += l;
    report += '\n';
  };

  {
    std::vector<std::string> found;
    if (std::string why = dirProblem(cfg.InboundDir); !why.empty()) found.push_back(why);
    line(fmt::format("inbound directory {}:", base::quote(cfg.InboundDir)), found, " ok");
  }
  if (!cfg.Logfile.empty()) {
    std::vector<std::string> found;
    if (std::string why = appendProblem("logfile", cfg.Logfile); !why.empty()) found.push_back(why);
    line(fmt::format("logfile {}:", base::quote(cfg.Logfile)), found, " ok");
  }
  for (const configFeed& f : cfg.Feeds) {
    std::vector<std::string> found;
    if (std::string why = urlProblem(f.Url); !why.empty()) found.push_back(why);
    if (std::string why = timestampProblem(f.TimestampFile); !why.empty()) found.push_back(why);
    if (!f.OutputFile.empty())
      if (std::string why = appendProblem("output_file", f.OutputFile); !why.empty()) found.push_back(why);
    // The ok line names the echo and output file when set, then the timestamp file, e.g. " ok:
    // echo NEWS, timestamp_file "/s/a.ts"".
    std::string fine = " ok:";
    if (!f.Echo.empty()) fine += " echo " + f.Echo + ",";
    if (!f.OutputFile.empty()) fine += " output_file " + base::quote(f.OutputFile) + ",";
    fine += " timestamp_file " + base::quote(f.TimestampFile);
    line(fmt::format("[{}]", f.logName()), found, fine);
  }
  if (problems == 0) report += "configuration ok: a run could proceed\n";
  else report += fmt::format("configuration has {} problem{}\n", problems, problems == 1 ? "" : "s");
  // Also false when the only problems are unknown keys.
  return problems == 0;
}

}  // namespace app
