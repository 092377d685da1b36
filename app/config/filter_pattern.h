// The patterns of per-feed filters and routes, as the configuration holds
// them after validation.
//
// A pattern is an RE2 pattern searched for (unanchored) in the item's title
// (as the subject is made, before replacements), its text (the rendered
// body, before replacements) and each of its categories; a pattern written
// with the prefix "title:", "text:" or "category:" is searched for in that
// field only. "(?i)" makes it ignore case, as RE2 does.
//
// compileFilterPattern rejects an empty pattern (it would match every
// item) and one RE2 cannot compile, with a message that names the pattern.
// An ItemFilter is immutable after validation and safe for concurrent use;
// app/select/filter.h decides with it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace re2 {
class RE2;
}

namespace app {

struct FilterPattern {
  enum class Field : unsigned char { kAny, kTitle, kText, kCategory };
  Field field = Field::kAny;
  std::string source;  // as written, with its prefix
  std::shared_ptr<const re2::RE2> re;
};

base::Result<FilterPattern> compileFilterPattern(std::string_view source);

struct FilterRoute {
  FilterPattern match;
  std::string echo;
};

struct ItemFilter {
  std::vector<FilterPattern> include, exclude;
  std::vector<FilterRoute> routes;
  bool feedHasEcho = true;

  // Nothing to decide: every item is posted to the feed's echo.
  bool empty() const { return include.empty() && exclude.empty() && routes.empty(); }
};

}  // namespace app
