/*
 * Replaces literal strings in one left-to-right pass, using a table from each first byte to the
 * pairs that can start with it, so only those pairs are compared at a position.
 */
#include "app/config/replacer.h"

namespace app {

Replacer::Replacer(const std::vector<std::array<std::string, 2>>& pairs) : pairs_(pairs) {
  for (std::uint32_t k = 0; k < pairs_.size(); ++k) {
    const std::string& old = pairs_[k][0];
    // Pairs with an empty old text are never indexed, so they never match and apply cannot stall
    // on a zero-length step.
    if (!old.empty()) byFirst_[static_cast<unsigned char>(old[0])].push_back(k);
  }
}

std::string Replacer::apply(std::string_view s) const {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  std::size_t copied = 0;  // s[copied, i) is pending verbatim output
  while (i < s.size()) {
    const auto& cands = byFirst_[static_cast<unsigned char>(s[i])];
    const std::array<std::string, 2>* hit = nullptr;
    for (std::uint32_t k : cands) {
      const std::string& old = pairs_[k][0];
      if (s.size() - i >= old.size() && s.compare(i, old.size(), old) == 0) {
        hit = &pairs_[k];
        break;
      }
    }
    if (hit == nullptr) {
      ++i;
      continue;
    }
    out.append(s.substr(copied, i - copied));
    out.append((*hit)[1]);
    i += (*hit)[0].size();
    copied = i;
  }
  out.append(s.substr(copied));
  return out;
}

}  // namespace app
