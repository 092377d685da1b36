/*
 * Decides whether a feed's filters post an item and where: decide() tests the exclude patterns
 * first, then requires some include pattern to match when there are any, then takes the first
 * route that matches. Each test is made by matches(), and describe() words the result for the dry
 * run's listing.
 */
#include "app/select/filter.h"

#include <re2/re2.h>

#include <fmt/format.h>

#include "base/quote.h"

namespace app {
namespace {

// PartialMatch finds the pattern anywhere in the field, so a pattern must be anchored to match a
// field whole.
bool search(const re2::RE2& re, std::string_view s) { return re2::RE2::PartialMatch(s, re); }

}  // namespace

bool matches(const FilterPattern& p, const FilterFields& f) {
  using F = FilterPattern::Field;
  if ((p.field == F::kAny || p.field == F::kTitle) && search(*p.re, f.title)) return true;
  if ((p.field == F::kAny || p.field == F::kText) && search(*p.re, f.text)) return true;
  if (p.field == F::kAny || p.field == F::kCategory)
    for (const std::string& c : f.categories)
      if (search(*p.re, c)) return true;
  return false;
}

FilterDecision decide(const ItemFilter& filter, const FilterFields& f) {
  using V = FilterDecision::Verdict;
  FilterDecision d;
  for (const FilterPattern& p : filter.exclude)
    if (matches(p, f)) return {V::kExcluded, &p, {}};
  if (!filter.include.empty()) {
    bool any = false;
    for (const FilterPattern& p : filter.include)
      if ((any = matches(p, f))) break;
    if (!any) return {V::kNotIncluded, nullptr, {}};
  }
  for (const FilterRoute& r : filter.routes)
    if (matches(r.match, f)) return {V::kPosted, &r.match, r.echo};
  if (!filter.feedHasEcho) return {V::kNoRoute, nullptr, {}};
  // No route matched but the feed has its own echo, so this is the default decision: kPosted with
  // no pattern and an empty echo.
  return d;
}

std::string describe(const FilterDecision& d) {
  using V = FilterDecision::Verdict;
  switch (d.verdict) {
    case V::kExcluded: return "excluded by " + base::quote(d.pattern->source);
    case V::kNotIncluded: return "matches no include pattern";
    case V::kNoRoute: return "matches no route";
    case V::kPosted: break;
  }
  return d.pattern ? "routed by " + base::quote(d.pattern->source) : "posted";
}

}  // namespace app
