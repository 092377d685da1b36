// The offline checks of `quorvane --check`: after a successful validate(),
// what a run will need that reading the configuration cannot tell, without
// any network access:
//  - the inbound directory is writable by this user;
//  - each feed's timestamp_file directory is writable (the time is stored
//    through a temporary file and a rename), and an existing timestamp file is
//    a readable regular file;
//  - each feed's output_file, when it exists, is a writable regular file,
//    and otherwise its directory is writable; the same for the log file;
//  - each feed url has a scheme the HTTP client supports (http, https) and a
//    host.
// Writes one line for the inbound directory, one for the log file when one
// is set, one per feed ("[url] ok: ..." or "[url] <problem>; <problem>") and
// a closing line. True when a run could proceed.
#pragma once

#include <string>

#include "app/config/config.h"

namespace app {

bool checkConfig(const config& cfg, std::string& report);

}  // namespace app
