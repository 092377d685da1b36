// Which new items of a feed its filters let through, and into which echo
// area (the patterns: app/config/filter_pattern.h).
//
// An item is posted when it matches at least one `include` pattern (or
// there are none) and no `exclude` pattern. A posted item goes to the echo
// area of the first route whose pattern it matches, else to the feed's own
// `echo`; when the feed has routes and no `echo`, an item that matches no
// route is not posted. Thread-safe: nothing but the arguments is read.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/config/filter_pattern.h"

namespace app {

// What is matched of one item.
struct FilterFields {
  std::string_view title, text;
  std::span<const std::string> categories;
};

struct FilterDecision {
  enum class Verdict : unsigned char { kPosted, kExcluded, kNotIncluded, kNoRoute };
  Verdict verdict = Verdict::kPosted;
  // kExcluded: the exclude pattern that matched; kPosted: the route's
  // pattern when a route took the item, else null.
  const FilterPattern* pattern = nullptr;
  // kPosted: the route's area, empty for the feed's own echo.
  std::string_view echo;

  bool posted() const { return verdict == Verdict::kPosted; }
};

bool matches(const FilterPattern& p, const FilterFields& f);
FilterDecision decide(const ItemFilter& filter, const FilterFields& f);

// Why an item was left out or where it went, for the dry run's listing:
// "excluded by PATTERN", "matches no include pattern", "matches no route",
// "routed by PATTERN", "posted".
std::string describe(const FilterDecision& d);

}  // namespace app
