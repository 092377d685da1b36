// One feed item made ready for output.
#pragma once

#include <string>

#include "base/time.h"

namespace app {

struct article {
  base::Time datetime;  // publication time, in the zone the feed gave
  std::string GUID;     // as the feed gives it; may be empty
  std::string subj;     // decoded title, literal replacements applied
  std::string url;      // the item's link, or the shortened link
  std::string link;     // the item's own link, never shortened: names the item
  std::string text;     // rendered body, both kinds of replacement applied
  // Set for an item without a publication time (dated then with the run's
  // start): its identifier (app/state/undated.h), the one seed of its MSGID.
  std::string undatedId;
};

}  // namespace app
