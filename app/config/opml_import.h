// "quorvane --import-opml FILE": the feeds of a feed reader's OPML export as
// the `feeds:` list of the configuration, to paste into it.
//
// Every `outline` element with an `xmlUrl` attribute, at any depth, in the
// order of the file, gives one entry: its `url`; a `timestamp_file` in
// `stateDir` named after the outline's title (its `title`, else its `text`,
// else the url's host) in lower-case letters, digits and '-', made unique
// with "-2", "-3"...; and an `echo` tag made from the title in upper-case
// ASCII letters, digits and '.', after `echoPrefix` and a '.' when one is
// given, at most 60 bytes: a valid echo name. A title of no ASCII letter or
// digit takes the url's host. The values are YAML double-quoted strings; a
// comment line above each entry gives the title.
//
// The file is read as any XML document (app/xml: its declared encoding,
// lenient syntax), up to kMaxOpmlBytes. Errors: the file system's; the XML
// reader's; "<file>: not an OPML file (the root element is <x>)"; "<file>:
// no outline has an xmlUrl".
#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"

namespace app {

inline constexpr std::size_t kMaxOpmlBytes = 16 * 1024 * 1024;

struct OpmlImport {
  std::string stateDir = "/var/lib/quorvane";
  std::string echoPrefix;  // "" for none
};

// The YAML text for the OPML document `doc` (read from `name`).
base::Result<std::string> feedsFromOpml(std::string_view doc, const std::string& name, const OpmlImport& how);

// The same for the file at `path`.
base::Result<std::string> importOpmlFile(const std::string& path, const OpmlImport& how);

}  // namespace app
