/*
 * Resolves the urls given with --feed to positions in cfg.Feeds, then cuts the configuration down
 * to those feeds. findFeeds checks each url against every configured url, both as written and with
 * its password hidden. It stops at the first url that matches nothing, naming the configured url
 * nearest to it. keepFeeds takes the positions findFeeds returned.
 */
#include "app/run/chosen_feeds.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "base/edit_distance.h"
#include "base/quote.h"
#include "base/url_redact.h"

namespace app {

base::Result<std::vector<std::size_t>> findFeeds(const config& cfg, const std::vector<std::string>& urls) {
  // Indexed by position in the configuration, so the result comes out in configuration order and a
  // feed named twice is listed once.
  std::vector<bool> named(cfg.Feeds.size(), false);
  for (const std::string& url : urls) {
    bool found = false;
    for (std::size_t i = 0; i < cfg.Feeds.size(); ++i) {
      const std::string& configured = cfg.Feeds[i].Url;
      // There is no break: one url marks every feed that has it, so duplicated feeds are all
      // chosen.
      if (url == configured || url == base::redactUrl(configured)) named[i] = found = true;
    }
    if (found) continue;
    std::string nearest;
    // With no feeds at all, nearest stays empty and the message has no "nearest" part. The strict
    // < keeps the first feed on a tie.
    std::size_t best = SIZE_MAX;
    for (const configFeed& feed : cfg.Feeds) {
      std::string shown = base::redactUrl(feed.Url);
      if (std::size_t d = base::editDistance(url, shown); d < best) best = d, nearest = std::move(shown);
    }
    std::string message = fmt::format("no feed of the configuration has the url {}", base::quote(url));
    if (!nearest.empty()) message += fmt::format("; the nearest is {}", base::quote(nearest));
    return base::Error(std::move(message));
  }
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < named.size(); ++i)
    if (named[i]) chosen.push_back(i);
  return chosen;
}

void keepFeeds(config& cfg, const std::vector<std::size_t>& chosen) {
  std::vector<configFeed> kept;
  kept.reserve(chosen.size());
  // Moves each feed out of cfg.Feeds, so `chosen` must hold valid positions, each once, as
  // findFeeds gives them.
  for (std::size_t i : chosen) kept.push_back(std::move(cfg.Feeds[i]));
  cfg.Feeds = std::move(kept);
}

}  // namespace app
