// The command line: what the program was asked to do.
//
//   quorvane <config.yaml>            one run over every feed
//   quorvane --check <config.yaml>    validate and check offline; exit 0/1
//   quorvane --dry-run <config.yaml>  a whole run that writes nothing
//   quorvane --catch-up <config.yaml> store every feed's present state, post nothing
//   quorvane --help | --version
//   --fail-on-feed-errors             (with a run or a dry run) exit status 3
//                                     when any feed failed
//
// Options come before the path: the first argument that does not begin with
// "--" is the configuration path; "--" alone takes the next argument as the
// path, whatever it looks like. Arguments after the path are ignored.
#pragma once

#include <string>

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
};

struct CommandLine {
  CliMode mode = CliMode::kUsage;
  std::string configPath;
  std::string error;  // for kError: "unknown option \"--x\""
  bool failOnFeedErrors = false;  // --fail-on-feed-errors
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// The text of --help, naming the program as `prog`.
std::string helpText(const std::string& banner, const std::string& prog);

// The text of --version: the version, the libraries built with, and the
// HTTP library found at run time.
std::string versionText();

}  // namespace app
