// A feed item as the readers produce it and fetchFeed returns it.
#pragma once

#include <optional>
#include <string>

#include "base/time.h"

namespace feeds {

struct Item {
  std::string title, description, link, guid;
  std::string published;                     // publication text as the feed writes it
  std::optional<base::Time> publishedTime;   // absent when none/unreadable
};

}  // namespace feeds
