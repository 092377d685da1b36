/*
 * Parses and formats FTN addresses. NewFtnAddr matches the whole text against one regular
 * expression, then turns each digit group into its field through parseNumber and copies the
 * optional domain group as it stands. The String methods build the text forms back, with String
 * adding the domain to what String4d gives.
 */
#include "ftn/ftnaddr.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/quote.h"

namespace ftn {

const char* const kFtnAddrPattern = R"(^(\d{1,4}):(\d{1,5})/(\d{1,5})[.]?(\d{1,5})?@?(\w{1,8})?$)";

namespace {

const RE2& reFtnAddr() {
  // The expression is compiled once, at first use, and never freed; with log_errors off, RE2 does
  // not log compile or match problems itself.
  static const RE2* re = [] {
    RE2::Options opts;
    opts.set_log_errors(false);
    return new RE2(kFtnAddrPattern, opts);
  }();
  return *re;
}

// Decimal digits (at most five, so no overflow) into the signed 16-bit range.
base::Result<std::uint16_t> parseNumber(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  // Five digits can reach 99999, so "40000" is rejected here even though it would fit the unsigned
  // field.
  if (v > 32767) return base::Error(fmt::format("parsing {}: value out of range", base::quote(digits)));
  return static_cast<std::uint16_t>(v);
}

}  // namespace

std::string FtnAddr::String() const {
  std::string s = String4d();
  if (!Domain.empty()) {
    s += '@';
    s += Domain;
  }
  return s;
}

std::string FtnAddr::String4d() const {
  if (Point != 0) return fmt::format("{}:{}/{}.{}", Zone, Net, Node, Point);
  return fmt::format("{}:{}/{}", Zone, Net, Node);
}

std::string FtnAddr::String2d() const { return fmt::format("{}/{}", Net, Node); }

base::Result<FtnAddr> NewFtnAddr(std::string_view s) {
  re2::StringPiece g[5];
  if (!RE2::FullMatch(re2::StringPiece(s.data(), s.size()), reFtnAddr(), &g[0], &g[1], &g[2], &g[3], &g[4])) {
    return base::Error(fmt::format("FTN address {} did not match the pattern {}", base::quote(s),
                                   base::quote(kFtnAddrPattern)));
  }
  FtnAddr a;
  static const char* const kWhat[4] = {"zone", "network", "node", "point"};
  std::uint16_t* fields[4] = {&a.Zone, &a.Net, &a.Node, &a.Point};
  for (int k = 0; k < 4; ++k) {
    if (g[k].empty()) continue;  // only the point group is optional
    auto n = parseNumber(std::string_view(g[k].data(), g[k].size()));
    if (!n) {
      return base::Error::wrap(fmt::format("FTN address {}: cannot parse {} number: {}", base::quote(s), kWhat[k],
                                           n.error().message()),
                               n.error());
    }
    *fields[k] = *n;
  }
  // An unmatched domain group comes back as an empty piece, which leaves Domain empty.
  a.Domain.assign(g[4].data(), g[4].size());
  return a;
}

}  // namespace ftn
