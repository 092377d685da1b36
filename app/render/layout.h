// The renderer's layout options at work after the walk: the tidy layout's
// quote lines, the wrapping of long lines, and tables written as lists.
//
// finishLayout works on the cleaned-up output of a walk whose protected
// lines (the lines of pre text and of drawn tables) carry kLineMark bytes;
// it removes the marks and:
//   - with `tidy`: cuts each run of empty quote lines (">", "> ", ">> ")
//     between quoted lines to one line (the least deep), and drops those
//     that open or close a quote;
//   - with `wrap` > 0: breaks each line that is not protected and is wider
//     than `wrap` display columns at blanks, greedily; a quote prefix
//     (">> ") is repeated on every line, the text after a list marker
//     ("* ", "12. ") goes on with a hanging indent as wide as the marker,
//     and a word wider than the room stays whole on a line of its own.
// Linear in the text.
//
// tableAsList is a table as blocks of lines, one block per row (and one for
// the footer), each cell a line "Header: text" (the text alone where the
// column has no header), the cell's lines joined with blanks; blocks are
// separated by an empty line.
//
// Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <string>

#include "app/render/table.h"

namespace render {

inline constexpr char kLineMark = '\x01';

void finishLayout(std::string& text, bool tidy, std::size_t wrap, bool ambiguousWide);

std::string tableAsList(const TableCells& cells);

}  // namespace render
