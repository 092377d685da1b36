// One feed item made ready for output.
#pragma once

#include <string>
#include <string_view>

#include "base/time.h"

namespace app {

struct article {
  base::Time datetime;  // publication time, in the zone the feed gave
  std::string GUID;     // as the feed gives it; may be empty
  std::string subj;     // decoded title, literal replacements applied
  std::string url;      // the item's link, or the shortened link
  std::string link;     // the item's own link, never shortened: names the item
  std::string text;     // rendered body, both kinds of replacement applied
  std::string language;  // of the item, else the feed ("de-DE"); may be empty
  // Set for an item without a publication time (dated then with the run's
  // start): its identifier (app/state/undated.h), the one seed of its MSGID.
  std::string undatedId;
};

// An article with no title, no text and no link (each empty or only
// white space): it would be a message of nothing.
inline bool isEmptyArticle(const article& a) {
  auto blank = [](std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; };
  return blank(a.subj) && blank(a.text) && blank(a.url);
}

}  // namespace app
