// The report of `quorvane --check`. Its problems: every key of the file that
// matches no setting (a run ignores it with a warning, so a misspelt key
// silently loses its value), every rule that validate() found broken, and,
// when none is, what a run will need that reading the configuration cannot
// tell, checked without any network access:
//  - the inbound directory is writable by this user;
//  - each feed's timestamp_file directory is writable (the time is stored
//    through a temporary file and a rename), and an existing timestamp file is
//    a readable regular file;
//  - each feed's output_file, when it exists, is a writable regular file,
//    and otherwise its directory is writable; the same for the log file;
//  - each feed url is one the HTTP library can parse (it is parsed by the
//    same library, with the same rules, as a run's fetch), with a scheme it
//    is allowed (http, https) and a host.
// Writes one line per unknown key and per broken rule; then, when no rule is
// broken, one line for the inbound directory, one for the log file when one
// is set, one per feed ("[url] ok: ..." or "[url] <problem>; <problem>");
// and a closing line. True when a run could proceed and no key is unknown.
#pragma once

#include <string>
#include <vector>

#include "app/config/config.h"
#include "base/error.h"

namespace app {

// `broken`: what validate(&broken) collected; `cfg` as it left it.
bool checkConfig(const config& cfg, const std::vector<base::Error>& broken, std::string& report);

}  // namespace app
