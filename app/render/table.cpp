/*
 * Draws a table's header, body and footer cells as a bordered text grid. Every row is first laid
 * out by layoutRow, which wraps each cell to at most 30 columns and widens one shared vector of
 * column widths; the widths are final only after all rows are laid out, so drawing has to come
 * after layout. drawTableWithin then checks a lower bound on the drawing's size against a byte
 * budget. It either returns no drawing or writes the borders, the centred upper-cased header and
 * footer lines, and the body lines, with numbers aligned right.
 */
#include "app/render/table.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstddef>

#include "app/render/layout.h"
#include "app/render/wrap.h"
#include "base/utf8.h"

namespace render {

namespace {

// Cap on a cell's wrap width. A column still ends up wider when a laid-out line is wider, because
// column widths are taken from the lines as laid out.
constexpr std::size_t kMaxCellWidth = 30;

struct Cell {
  std::vector<std::string> lines;
};

struct Row {
  std::vector<Cell> cells;
  // Line count of the tallest cell; shorter cells are filled with blank lines when drawn.
  std::size_t height = 0;
};

// Lays out one cell and widens its column.
// Lays out one cell of line-by-line text (TableCells::lines).
Cell layoutLines(std::string_view text, std::size_t col, std::vector<std::size_t>& widths,
                 bool ambiguousWide) {
  // Calls f on each line split at '\n', with a final kLineMark removed and reported as kept. A
  // text without '\n' is one line, and an empty text is one empty line.
  auto eachLine = [&](auto&& f) {
    for (std::size_t pos = 0;;) {
      std::size_t e = text.find('\n', pos);
      std::string_view line = text.substr(pos, e == std::string_view::npos ? text.size() - pos : e - pos);
      const bool kept = line.ends_with(kLineMark);
      if (kept) line.remove_suffix(1);
      f(line, kept);
      if (e == std::string_view::npos) break;
      pos = e + 1;
    }
  };
  // Only lines that are not kept set the wrap width, since kept lines are written as they stand.
  std::size_t w = 0;
  eachLine([&](std::string_view line, bool kept) {
    if (!kept) w = std::max(w, visibleWidth(line, ambiguousWide));
  });
  w = std::min(w, kMaxCellWidth);
  Cell c;
  eachLine([&](std::string_view line, bool kept) {
    // Kept lines and empty lines pass through unwrapped, so an empty line stays a blank line of
    // the cell.
    if (kept || line.empty()) {
      c.lines.emplace_back(line);
    } else {
      for (auto& l : wrapParagraph(line, w, ambiguousWide)) c.lines.push_back(std::move(l));
    }
  });
  // The column must also hold kept lines wider than the cap: a 40-column kept line in a cell whose
  // other lines wrap at 12 widens the column to 40.
  std::size_t cw = w;
  for (const auto& l : c.lines) cw = std::max(cw, visibleWidth(l, ambiguousWide));
  // A row with more cells than any row before grows the widths, with zeros for the new columns.
  if (widths.size() <= col) widths.resize(col + 1, 0);
  widths[col] = std::max(widths[col], cw);
  return c;
}

Cell layout(std::string_view text, std::size_t col, std::vector<std::size_t>& widths,
            bool ambiguousWide) {
  // The wrap width is the widest single line, capped: "ab\ncdef" wraps at 4, although joined it
  // reads "ab cdef" (7).
  std::size_t w = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t e = text.find('\n', pos);
    std::string_view line = text.substr(pos, e == std::string_view::npos ? text.size() - pos : e - pos);
    w = std::max(w, visibleWidth(line, ambiguousWide));
    if (e == std::string_view::npos) break;
    pos = e + 1;
  }
  w = std::min(w, kMaxCellWidth);
  Cell c;
  // The wrapper reads line feeds as blanks, which is the joining of the
  // cell's lines into one paragraph.
  c.lines = wrapParagraph(text, w, ambiguousWide);
  std::size_t cw = w;
  for (const auto& l : c.lines) cw = std::max(cw, visibleWidth(l, ambiguousWide));
  if (widths.size() <= col) widths.resize(col + 1, 0);
  widths[col] = std::max(widths[col], cw);
  return c;
}

// Cell k always widens column k. The row's height is the line count of its tallest cell.
Row layoutRow(const std::vector<std::string>& texts, std::vector<std::size_t>& widths,
              bool ambiguousWide, bool lines) {
  Row r;
  r.cells.reserve(texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) {
    r.cells.push_back(lines ? layoutLines(texts[k], k, widths, ambiguousWide)
                            : layout(texts[k], k, widths, ambiguousWide));
    r.height = std::max(r.height, r.cells.back().lines.size());
  }
  return r;
}

void border(std::string& out, const std::vector<std::size_t>& widths) {
  out.push_back('+');
  for (std::size_t w : widths) {
    out.append(w + 2, '-');
    out.push_back('+');
  }
  out.push_back('\n');
}

// The odd blank goes to the right: text 4 wide in 7 columns gets 1 blank before it and 2 after.
// Text at or over the width is written unpadded.
void centre(std::string& out, std::string_view s, std::size_t width, bool ambiguousWide) {
  std::size_t w = visibleWidth(s, ambiguousWide);
  if (w >= width) {
    out.append(s);
    return;
  }
  std::size_t gap = width - w;
  out.append(gap / 2, ' ');
  out.append(s);
  out.append(gap - gap / 2, ' ');
}

// Numbers (isNumber) are padded on the left so that they line up at the right; other text is
// padded on the right.
void align(std::string& out, std::string_view s, std::size_t width, bool ambiguousWide) {
  std::size_t w = visibleWidth(s, ambiguousWide);
  if (w >= width) {
    out.append(s);
  } else if (isNumber(s)) {
    out.append(width - w, ' ');
    out.append(s);
  } else {
    out.append(s);
    out.append(width - w, ' ');
  }
}

// Line x of a header or footer cell, formatted; "" when there is none.
std::string titleLine(const Row& r, std::size_t col, std::size_t x) {
  // Missing cells of a short header or footer row therefore draw as blank.
  if (col >= r.cells.size() || x >= r.cells[col].lines.size()) return {};
  return formatTitle(r.cells[col].lines[x]);
}

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isDigitOrBlank(char32_t c) { return isDigit(c) || c == ' '; }

}  // namespace

std::string formatTitle(std::string_view s) {
  std::u32string rs;
  rs.reserve(s.size());
  // Decoding to code points first lets the full-stop rule below look at whole characters on both
  // sides.
  for (std::size_t i = 0; i < s.size();) {
    auto r = base::utf8::decode(s, i);
    rs.push_back(r.cp);
    i += r.len;
  }
  // One pass from left to right: a full stop looks at its left neighbour as
  // already rewritten and at its right neighbour as given.
  for (std::size_t i = 0; i < rs.size(); ++i) {
    if (rs[i] == '_') {
      rs[i] = ' ';
    } else if (rs[i] == '.') {
      // A full stop stays only between digits, blanks or the ends: "v1.2" keeps it, "a.b" loses
      // it, and "x_.5" keeps it because the '_' has already become a blank.
      bool keep = (i == 0 || isDigitOrBlank(rs[i - 1])) &&
                  (i + 1 == rs.size() || isDigitOrBlank(rs[i + 1]));
      if (!keep) rs[i] = ' ';
    }
  }
  std::string joined;
  joined.reserve(s.size());
  for (char32_t c : rs) {
    // Bytes that do not decode come back as kInvalid and are written as U+FFFD.
    if (c == base::utf8::kInvalid) {
      base::utf8::append(joined, 0xFFFD);
      continue;
    }
    base::utf8::append(joined, c);
  }
  std::string_view t = base::utf8::trimWhiteSpace(joined);
  // Text that is only blanks after the rewrite becomes one blank instead of "", so a footer column
  // holding it keeps its right rule.
  if (t.empty()) return s.empty() ? std::string() : std::string(" ");
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    auto r = base::utf8::decode(t, i);
    i += r.len;
    // Upper-cased one code point at a time with ICU's simple mapping, so each character maps to
    // exactly one character.
    base::utf8::append(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(r.cp))));
  }
  return out;
}

bool isNumber(std::string_view s) {
  s = base::utf8::trimWhiteSpace(s);
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  std::size_t d = i;
  while (d < s.size() && isDigit(static_cast<unsigned char>(s[d]))) ++d;
  std::size_t lead = d - i;
  if (lead == 0) return false;
  i = d;
  // Thousands groups are allowed only after one to three leading digits, and each group must be
  // exactly three digits: "12,345" passes, while "1234,567" and "1,23" fail.
  if (i < s.size() && s[i] == ',') {
    if (lead > 3) return false;
    while (i < s.size() && s[i] == ',') {
      if (i + 4 > s.size()) return false;
      for (std::size_t k = 1; k <= 3; ++k)
        if (!isDigit(static_cast<unsigned char>(s[i + k]))) return false;
      i += 4;
    }
  }
  // A fraction needs at least one digit: "3." fails and "-0.5" passes.
  if (i < s.size() && s[i] == '.') {
    std::size_t f = i + 1;
    while (f < s.size() && isDigit(static_cast<unsigned char>(s[f]))) ++f;
    if (f == i + 1) return false;
    i = f;
  }
  // Anything left over, such as a unit after the digits, makes the text a non-number.
  return i == s.size();
}

std::string drawTable(const TableCells& cells, bool ambiguousWide) {
  // With an unlimited budget drawTableWithin cannot return nullopt here, so the dereference always
  // has a value.
  return *drawTableWithin(cells, static_cast<std::size_t>(-1), ambiguousWide);
}

std::optional<std::string> drawTableWithin(const TableCells& cells, std::size_t maxBytes,
                                           bool ambiguousWide) {
  std::vector<std::size_t> widths;
  Row header = layoutRow(cells.header, widths, ambiguousWide, cells.lines);
  std::vector<Row> rows;
  rows.reserve(cells.rows.size());
  for (const auto& r : cells.rows) rows.push_back(layoutRow(r, widths, ambiguousWide, cells.lines));
  Row footer = layoutRow(cells.footer, widths, ambiguousWide, cells.lines);

  // The size of the drawing, at least: every line is as long as its padded
  // cells (wider characters only add bytes). Line feeds and rules included.
  std::size_t full = 1;  // "+" or "|"
  // full is one header, footer or border line: the opening '|' or '+', then w+3 bytes per column,
  // then the line feed. With widths 3 and 5 that gives 1+6+8+1 = 16 bytes.
  for (std::size_t w : widths) full += w + 3;
  full += 1;
  // Two borders are always drawn: the top one and the one under the body.
  std::size_t size = 2 * full;
  if (!cells.header.empty()) size += (header.height + 1) * full;
  if (!cells.footer.empty()) size += (footer.height + 1) * full;
  for (const Row& r : rows) {
    // A body line covers only the row's own cells, then "|\n".
    std::size_t line = 2;
    for (std::size_t col = 0; col < r.cells.size(); ++col) line += widths[col] + 3;
    size += r.height * line;
    // Returns as soon as the running total is over the budget, so a huge table is not summed to
    // its end.
    if (size > maxBytes) return std::nullopt;
  }
  if (size > maxBytes) return std::nullopt;

  std::string out;
  out.reserve(size);
  border(out, widths);

  if (!cells.header.empty()) {
    // Header lines span every column; a column with no header cell gets a blank title line.
    for (std::size_t x = 0; x < header.height; ++x) {
      out.push_back('|');
      for (std::size_t col = 0; col < widths.size(); ++col) {
        out.push_back(' ');
        centre(out, titleLine(header, col, x), widths[col], ambiguousWide);
        out.append(" |");
      }
      out.push_back('\n');
    }
    border(out, widths);
  }

  for (const Row& r : rows) {
    for (std::size_t x = 0; x < r.height; ++x) {
      // Body lines stop after the row's own cells, so a row with fewer cells than there are
      // columns draws shorter lines.
      for (std::size_t col = 0; col < r.cells.size(); ++col) {
        out.append("| ");
        const auto& lines = r.cells[col].lines;
        // A cell with fewer lines than its row is filled with blank lines
        // as wide as the column.
        align(out, x < lines.size() ? std::string_view(lines[x]) : std::string_view(),
              widths[col], ambiguousWide);
        out.push_back(' ');
      }
      out.append("|\n");
    }
  }
  border(out, widths);

  if (!cells.footer.empty()) {
    // A column whose footer text is empty on the first line (missing cells
    // included) has a blank instead of its right rule on every footer line.
    std::vector<bool> open(widths.size());
    // Whether a column is open is decided once, from the first footer line, and holds for every
    // footer line.
    for (std::size_t col = 0; col < widths.size(); ++col)
      open[col] = titleLine(footer, col, 0).empty();
    for (std::size_t x = 0; x < footer.height; ++x) {
      out.push_back('|');
      for (std::size_t col = 0; col < widths.size(); ++col) {
        out.push_back(' ');
        centre(out, titleLine(footer, col, x), widths[col], ambiguousWide);
        out.push_back(' ');
        out.push_back(open[col] ? ' ' : '|');
      }
      out.push_back('\n');
    }
    border(out, widths);
  }
  return out;
}

}  // namespace render
