// The command line: what the program was asked to do.
//
//   quorvane <config.yaml>            one run over every feed
//   quorvane --check <config.yaml>    validate and check offline; exit 0/1
//   quorvane --dry-run <config.yaml>  a whole run that writes nothing
//   quorvane --catch-up <config.yaml> store every feed's present state, post nothing
//   quorvane --status [--json] <config.yaml>
//                                     each feed's state, from its state files
//   quorvane --forget --feed URL <config.yaml>
//                                     remove the named feeds' state files
//   quorvane --import-opml FILE [--echo-prefix WORD] [--state-dir DIR]
//                                     a feeds: list for the outlines of FILE
//   quorvane --help | --version
//   --fail-on-feed-errors             (with a run or a dry run) exit status 3
//                                     when any feed failed
//   --feed URL                        (repeatable) only the feeds named, with a
//                                     run, --check, --dry-run, --catch-up,
//                                     --status or --forget
//
// Options come before the path: the first argument that does not begin with
// "--" (and is not the value of an option) is the configuration path; "--"
// alone takes the next argument as the path, whatever it looks like. An
// option's value follows it as the next argument or after "=". Arguments
// after the path are ignored.
#pragma once

#include <string>
#include <vector>

namespace app {

enum class CliMode {
  kUsage,    // no argument at all: the usage line, status 1
  kError,    // an unknown option or a missing path: `error`, status 1
  kHelp,
  kVersion,
  kRun,
  kCheck,
  kDryRun,
  kCatchUp,
  kStatus,
  kForget,
  kImportOpml,  // needs no configuration
};

struct CommandLine {
  CliMode mode = CliMode::kUsage;
  std::string configPath;
  std::string error;  // for kError: "unknown option \"--x\""
  bool failOnFeedErrors = false;  // --fail-on-feed-errors
  std::vector<std::string> feeds;  // --feed, in their order; empty: every feed
  bool json = false;               // --status --json
  std::string opmlPath;            // --import-opml
  std::string echoPrefix;          // --echo-prefix
  std::string stateDir = "/var/lib/quorvane";  // --state-dir
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// The text of --help, naming the program as `prog`.
std::string helpText(const std::string& banner, const std::string& prog);

// The text of --version: the version, the libraries built with, and the
// HTTP library found at run time.
std::string versionText();

}  // namespace app
