// FTN addresses: zone:net/node[.point][@domain].
//
// FtnAddr is a plain value. The all-zero address (every number 0, empty
// domain) is what a default FtnAddr holds; callers read it as "not given".
// All operations are pure and safe on any number of threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ftn {

struct FtnAddr {
  std::uint16_t Zone = 0;
  std::uint16_t Net = 0;
  std::uint16_t Node = 0;
  std::uint16_t Point = 0;
  std::string Domain;

  // "1:23/456.7@othernet": the point only when not 0, the domain only when set.
  std::string String() const;
  // "1:23/456.7": as String() without the domain.
  std::string String4d() const;
  // "23/456": net and node only.
  std::string String2d() const;

  bool isZero() const { return Zone == 0 && Net == 0 && Node == 0 && Point == 0 && Domain.empty(); }
  friend bool operator==(const FtnAddr&, const FtnAddr&) = default;
};

// The text of the address pattern every address must match as a whole.
extern const char* const kFtnAddrPattern;

// Parses the text form. Errors:
//   FTN address "s" did not match the pattern "..."
//   FTN address "s": cannot parse {zone|network|node|point} number: parsing "digits": value out of range
base::Result<FtnAddr> NewFtnAddr(std::string_view s);

}  // namespace ftn
