/*
 * Turns one written filter pattern into a FilterPattern. It strips at most one field prefix,
 * rejects what is left if empty, and compiles the rest with RE2. The compiled pattern is held
 * through a shared pointer, so copies of the FilterPattern share one compiled expression.
 */
#include "app/config/filter_pattern.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/quote.h"

namespace app {
namespace {

struct Prefix {
  std::string_view text;
  FilterPattern::Field field;
};
// Prefixes are tried in this order and only the first match is stripped, so "title:text:x"
// searches the title for "text:x".
constexpr Prefix kPrefixes[] = {{"title:", FilterPattern::Field::kTitle},
                                {"text:", FilterPattern::Field::kText},
                                {"category:", FilterPattern::Field::kCategory}};

}  // namespace

base::Result<FilterPattern> compileFilterPattern(std::string_view source) {
  FilterPattern p;
  p.source = std::string(source);
  std::string_view body = source;
  for (const Prefix& x : kPrefixes)
    if (body.starts_with(x.text)) {
      p.field = x.field;
      body.remove_prefix(x.text.size());
      break;
    }
  // Checked after the prefix is removed, so a bare "title:" is rejected as well.
  if (body.empty())
    return base::Error(fmt::format("empty pattern {} matches every item", base::quote(source)));
  re2::RE2::Options opts;
  // RE2 does not log its own error; the error text goes into the returned message instead.
  opts.set_log_errors(false);
  auto re = std::make_shared<re2::RE2>(re2::StringPiece(body.data(), body.size()), opts);
  if (!re->ok()) return base::Error(fmt::format("pattern {}: {}", base::quote(source), re->error()));
  p.re = std::move(re);
  return p;
}

}  // namespace app
