// The table drawer: header cells, body rows and footer cells (each cell a
// text that may hold line feeds) drawn as lines of plain text with borders
// of '+', '-' and '|'.
//
// Each cell's lines are joined into one paragraph and re-wrapped (see
// wrap.h) within the width of its widest line, at most 30 columns; a wider
// word widens its column. A column is as wide as its widest cell. Header and
// footer texts are centred and formatted: underscores and full stops that
// are not part of a number become blanks, the text is trimmed and
// upper-cased. Body lines that are numbers ("-1,234.50") are right-aligned,
// all others left-aligned. A row ends after its own cells, so a short row
// gives a short line. A footer column whose text is empty has a blank in
// place of its right rule. Widths are display widths (width.h), with
// terminal colour sequences left out when measuring and padding.
//
// The drawing ends with a line feed; a table without cells is drawn as two
// lines holding a single '+'. Drawing cannot fail. Thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/render/width.h"

namespace render {

struct TableCells {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> footer;
  // Each line of a cell text stays a line of its own (wrapped within the
  // column when it is too long), and a line that ends with kLineMark
  // (layout.h: pre text, a drawing) is kept as it stands, however wide.
  // Off: a cell's lines are joined into one paragraph.
  bool lines = false;
};

std::string drawTable(const TableCells& cells, bool ambiguousWide = eastAsianAmbiguousWide());

// The drawing when it is at most maxBytes long, else nullopt (decided after
// the cells are laid out, before anything is drawn).
std::optional<std::string> drawTableWithin(const TableCells& cells, std::size_t maxBytes,
                                           bool ambiguousWide = eastAsianAmbiguousWide());

// Header and footer formatting of one line of text (exposed for tests).
std::string formatTitle(std::string_view s);

// True when s, trimmed, is a number: an optional '-', then digits or one to
// three digits followed by groups of ',' and three digits, then optionally
// '.' and one or more digits.
bool isNumber(std::string_view s);

}  // namespace render
