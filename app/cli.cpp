/*
 * Turns argv into a CommandLine and builds the help and version texts. parseCommandLine reads the
 * leading "--" arguments and keeps the chosen mode in a local until every option is read.
 * misusedOption then rejects combinations the final mode does not accept. Only after that is the
 * mode stored and the configuration path taken. Every failure goes through failed, which returns
 * mode kError with the message in error.
 */
#include "app/cli.h"

#include <curl/curl.h>
#include <myhtml/api.h>
#include <unicode/uvernum.h>
#include <zlib.h>

#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/version.h"
#include "base/quote.h"

#ifndef QV_YAML_CPP_VERSION
// Each of these falls back on "unknown" when it is not defined before this point, so versionText
// has a text for every library.
#define QV_YAML_CPP_VERSION "unknown"
#endif
#ifndef QV_RE2_VERSION
#define QV_RE2_VERSION "unknown"
#endif
#ifndef QV_DATE_VERSION
#define QV_DATE_VERSION "unknown"
#endif

namespace app {

namespace {

// The options that take a value.
bool takesValue(std::string_view name) {
  // Only these four read a value, from after "=" or from the next argument; every other option
  // refuses an "=value".
  return name == "--feed" || name == "--import-opml" || name == "--echo-prefix" || name == "--state-dir";
}

// Only mode and error are set; every other field keeps its default, so callers must look at mode
// first.
CommandLine failed(std::string error) {
  CommandLine cl;
  cl.mode = CliMode::kError;
  cl.error = std::move(error);
  return cl;
}

// The options that make sense only with some modes.
std::string misusedOption(const CommandLine& cl, CliMode mode) {
  const bool opml = mode == CliMode::kImportOpml;
  if (!cl.feeds.empty() && opml) return "option --feed does not go with --import-opml";
  if (cl.json && mode != CliMode::kStatus) return "option --json goes with --status only";
  // The state directory counts as given only when it differs from the default, so passing
  // --state-dir /var/lib/quorvane outside --import-opml is accepted.
  if (!opml && (!cl.echoPrefix.empty() || cl.stateDir != CommandLine{}.stateDir))
    return "options --echo-prefix and --state-dir go with --import-opml only";
  if (mode == CliMode::kForget && cl.feeds.empty())
    return "option --forget needs --feed URL (the feed whose state is removed)";
  return {};
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine cl;
  if (argc < 2) return cl;
  // Mode options overwrite one another, so the last one named wins: "--check --dry-run cfg" is a
  // dry run. --import-opml sets this too, so a mode option after it replaces it.
  CliMode mode = CliMode::kRun;
  std::string_view last;  // the last option, named when the path is missing
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The first argument without the "--" prefix ends the options and is the path; a single-dash
    // argument such as "-x" is taken as a path too.
    if (!arg.starts_with("--")) break;
    // The "--" separator is skipped and the argument after it is the path, even when it begins
    // with "--"; when none follows, the error names "--".
    if (arg == "--") {
      last = arg;
      ++i;
      break;
    }
    // These skip the misuse checks and ignore everything after them, but an error in an earlier
    // option is still returned first.
    if (arg == "--help" || arg == "--version") {
      cl.mode = arg == "--help" ? CliMode::kHelp : CliMode::kVersion;
      return cl;
    }
    // "--name value" or "--name=value".
    std::string_view name = arg;
    std::optional<std::string> value;
    if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = std::string(arg.substr(eq + 1));
    }
    last = name;
    if (takesValue(name)) {
      if (!value) {
        if (i + 1 >= argc) return failed(fmt::format("option {} needs a value", name));
        // The next argument is consumed even when it begins with "--", so "--feed --check" takes
        // "--check" as the url.
        value = argv[++i];
      }
      if (value->empty()) return failed(fmt::format("option {} needs a value", name));
      // Repeated --feed options accumulate in order; the other value options keep only their last
      // value.
      if (name == "--feed") cl.feeds.push_back(std::move(*value));
      else if (name == "--echo-prefix") cl.echoPrefix = std::move(*value);
      else if (name == "--state-dir") cl.stateDir = std::move(*value);
      else {
        mode = CliMode::kImportOpml;
        cl.opmlPath = std::move(*value);
      }
      continue;
    }
    // A flag written as "--check=x" is refused here, before its name is matched.
    if (value) return failed(fmt::format("option {} takes no value", name));
    if (arg == "--check") mode = CliMode::kCheck;
    else if (arg == "--dry-run") mode = CliMode::kDryRun;
    else if (arg == "--catch-up") mode = CliMode::kCatchUp;
    else if (arg == "--status") mode = CliMode::kStatus;
    else if (arg == "--forget") mode = CliMode::kForget;
    else if (arg == "--json") cl.json = true;
    else if (arg == "--fail-on-feed-errors") cl.failOnFeedErrors = true;
    else return failed(fmt::format("unknown option {}", base::quote(arg)));
  }
  if (std::string misuse = misusedOption(cl, mode); !misuse.empty()) return failed(std::move(misuse));
  if (mode == CliMode::kImportOpml) {
    cl.mode = mode;  // no configuration: arguments after the options are ignored
    return cl;
  }
  // Reached when every argument was an option; `last` names the last one, so "--status --json"
  // reports that --json needs the path.
  if (i >= argc) return failed(fmt::format("option {} needs the path of the configuration file", last));
  cl.mode = mode;
  cl.configPath = argv[i];
  return cl;
}

std::string helpText(const std::string& banner, const std::string& prog) {
  return fmt::format(
      "{0}\n"
      "Usage: {1} <config.yaml>\n"
      "       {1} --check <config.yaml>\n"
      "       {1} --dry-run <config.yaml>\n"
      "       {1} --catch-up <config.yaml>\n"
      "       {1} --status [--json] <config.yaml>\n"
      "       {1} --forget --feed URL <config.yaml>\n"
      "       {1} --import-opml FILE [--echo-prefix WORD] [--state-dir DIR]\n"
      "       {1} --help | --version\n"
      "Options go before the configuration file and may be combined:\n"
      "       {1} --fail-on-feed-errors [--dry-run] <config.yaml>\n"
      "       {1} --feed URL [--feed URL...] [--check|--dry-run|--catch-up|--status] <config.yaml>\n"
      "\n"
      "Fetches every feed of the configuration once and posts its new items as\n"
      "FTN echomail packets in the inbound directory and/or appends them to a\n"
      "digest file, then stores the time of the newest item of each feed.\n"
      "\n"
      "  <config.yaml>            one run over every feed\n"
      "  --check <config.yaml>    check the configuration and the directories a run\n"
      "                           writes to, without network access; one line per\n"
      "                           feed; exit status 0 when a run could proceed\n"
      "  --dry-run <config.yaml>  a whole run that writes nothing: the articles are\n"
      "                           printed to standard output, the log goes to\n"
      "                           standard error, no packet, digest or time is written\n"
      "  --catch-up <config.yaml> start every feed from now: store what each feed\n"
      "                           holds now as posted (its time and items), post\n"
      "                           nothing; the next run posts only what comes after\n"
      "  --fail-on-feed-errors    exit status 3 when any feed failed (it could not be\n"
      "                           fetched or read, or its items not written, or its\n"
      "                           server asked to wait for more than a day); without\n"
      "                           it a failing feed is only logged and the status is 0\n"
      "  --feed URL               only the feed with this url (repeatable): for a run\n"
      "                           and with --check, --dry-run, --catch-up, --status\n"
      "                           or --forget\n"
      "  --status <config.yaml>   each feed's last success, last item posted, identities\n"
      "                           remembered, server's wait and last failure, from its\n"
      "                           state files, without any request; --json for scripts\n"
      "  --forget --feed URL <config.yaml>\n"
      "                           remove the feed's state files: its next run posts\n"
      "                           what the feed holds, as at its first run\n"
      "  --import-opml FILE       print a feeds: list for the configuration from the\n"
      "                           OPML file of a feed reader; --echo-prefix WORD starts\n"
      "                           each echo tag, --state-dir DIR holds the timestamp\n"
      "                           files (default /var/lib/quorvane)\n"
      "  --help                   this text\n"
      "  --version                the version and the libraries built with\n"
      "\n"
      "See quorvane(1) and quorvane.yaml(5).\n",
      banner, prog);
}

std::string versionText() {
  // CURLVERSION_NOW describes the library loaded at run time, which may differ from
  // LIBCURL_VERSION, fixed by the headers at build time.
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  // FMT_VERSION packs major*10000 + minor*100 + patch, so 100201 prints as 10.2.1, and "{{fmt}}"
  // prints as {fmt}. The TLS library follows a comma only when curl names one, since ssl_version
  // may be null.
  return fmt::format(
      "{} {}\n"
      "built with: libcurl {}, yaml-cpp {}, RE2 {}, ICU {}, MyHTML {}, {{fmt}} {}.{}.{}, date {},\n"
      "            nlohmann-json {}.{}.{}, zlib {}\n"
      "running with: libcurl {}{}{}\n",
      kProductName, kVersion, LIBCURL_VERSION, QV_YAML_CPP_VERSION, QV_RE2_VERSION, U_ICU_VERSION,
      MyHTML_VERSION_STRING, FMT_VERSION / 10000, FMT_VERSION / 100 % 100, FMT_VERSION % 100, QV_DATE_VERSION,
      NLOHMANN_JSON_VERSION_MAJOR, NLOHMANN_JSON_VERSION_MINOR, NLOHMANN_JSON_VERSION_PATCH, ZLIB_VERSION,
      curl->version, curl->ssl_version ? ", " : "", curl->ssl_version ? curl->ssl_version : "");
}

}  // namespace app
