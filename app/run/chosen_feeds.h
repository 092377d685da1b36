// The feeds a command is limited to ("--feed URL", repeatable): each URL
// names a feed of the configuration by its url as written, or as the log
// shows it (with its password hidden). A URL that names no feed is an error
// naming the nearest url of the configuration.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/config/config.h"
#include "base/result.h"

namespace app {

// The positions in cfg.Feeds of the feeds `urls` name, in the order of the
// configuration, each once. Error: "no feed of the configuration has the url
// %q; the nearest is %q".
base::Result<std::vector<std::size_t>> findFeeds(const config& cfg, const std::vector<std::string>& urls);

// Leaves in cfg.Feeds only the feeds at `chosen` (as findFeeds gives them).
void keepFeeds(config& cfg, const std::vector<std::size_t>& chosen);

}  // namespace app
