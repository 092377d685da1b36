// Minimum-raggedness wrapping of a paragraph, as the table drawer uses it
// for cell texts.
//
// The paragraph (line feeds read as blanks) is split at every blank into
// words; two blanks in a row give an empty word. The limit is raised to the
// widest word. Lines are chosen from the last word back to the first: a
// start word whose words up to the end fit in the limit ends the paragraph
// at no cost; otherwise every break after it is tried at the cost d*d plus
// the cost of the line that the break starts, where d is the limit minus the
// width of the line (words plus one per gap), and 100000 more when the line
// overflows the limit. The cheapest break wins, the earliest among equals.
// The last line is thus free, and a line may overflow when that makes the
// rest cheaper.
//
// Time is about linear for ordinary cells (a candidate break is only tried
// while it can still win); memory is linear in the number of words. Costs
// are 64-bit and saturate instead of overflowing, so a cell with very wide
// words always finishes.
//
// Thread-safe (no shared state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace render {

// Chosen line starts for words of the given display widths: result[0] is 0
// and each further element the first word of the next line. `limit` must
// already be at least the widest word. Empty input gives an empty result.
std::vector<std::size_t> chooseLineStarts(std::span<const std::int64_t> widths,
                                          std::int64_t limit);

// Wraps `paragraph` with `limit` (raised to the widest word) and returns the
// lines, words joined with single blanks. Always at least one line.
std::vector<std::string> wrapParagraph(std::string_view paragraph, std::size_t limit,
                                       bool ambiguousWide);

}  // namespace render
