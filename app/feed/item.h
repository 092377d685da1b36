// A feed item as the readers produce it and fetchFeed returns it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"

namespace feeds {

struct Item {
  std::string title, description, link, guid;
  std::string published;                     // publication text as the feed writes it
  std::optional<base::Time> publishedTime;   // absent when none/unreadable
  // Set instead of `description` when the reader was asked to defer it
  // (fetchFeedDeferred): the description's markup as it stands in the
  // document, which must outlive the item. describe() gives the text.
  std::string_view descriptionMarkup;
};

// The item's description: `description`, or the decoding of its deferred
// markup (then held in `scratch`).
std::string_view describe(const Item& item, std::string& scratch);

}  // namespace feeds
