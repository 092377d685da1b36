/*
 * Tests drawTable, which turns a header, rows and footer into a boxed text table, and its helpers
 * formatTitle and isNumber. Expected tables are written as lines and compared as one joined
 * string, so trailing blanks and missing right rules are checked too. The cases fix column widths
 * (the widest line, wrapped at 30 unless one word is wider), alignment (headers centred, numbers
 * right, other text left), how short rows and footers end, and how drawTable's second argument
 * switches to East Asian widths.
 */
#include "app/render/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace render {
namespace {

// The last line also gets a newline, matching drawTable output that ends in one.
std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Each column of width w takes w + 2 dashes, one blank on either side of its text, and a plus
// closes it; with no widths the rule is a lone plus.
std::string rule(std::initializer_list<int> widths) {
  std::string s = "+";
  for (int w : widths) s += std::string(w + 2, '-') + "+";
  return s;
}

TEST(Table, WorkedExample) {
  TableCells t;
  t.header = {"Name", "Qty"};
  // The empty first row draws nothing. The 33-character description wraps after "item" (28
  // characters), so the first column is 30 wide; the second is 3, the width of QTY and 3.5.
  t.rows = {{}, {"apple_pie", "12"}, {"Long description of the item here", "3.5"}};
  // NAME is centred with 14 blanks on each side to fill 30 + 2. 12 sits on the right as a number,
  // and the line holding only "here" still draws the second column as blanks.
  EXPECT_EQ(drawTable(t, false), join({
                                     rule({30, 3}),
                                     "|" + std::string(14, ' ') + "NAME" + std::string(14, ' ') +
                                         "| QTY |",
                                     rule({30, 3}),
                                     "| apple_pie" + std::string(22, ' ') + "|  12 |",
                                     "| Long description of the item   | 3.5 |",
                                     "| here" + std::string(27, ' ') + "|     |",
                                     rule({30, 3}),
                                 }));
}

TEST(Table, Shapes) {
  struct Case {
    const char* name;
    TableCells cells;
    std::vector<std::string> lines;
  };
  // In a footer an empty cell loses its right rule and its neighbour spans both: " x " (3), the
  // rule (1) and "  1 " (4) give the 8 characters of "     42 ". A footer short of cells ends in
  // blanks with no bar, and a header with no rows is followed directly by the closing rule.
  const Case cases[] = {
      {"no cells at all", {}, {"+", "+"}},
      {"rows without cells", {{}, {{}, {}}, {}}, {"+", "+"}},
      {"no header block",
       {{}, {{"a", "bb"}}, {}},
       {"+---+----+", "| a | bb |", "+---+----+"}},
      {"a short row ends early",
       {{}, {{"a", "b", "c"}, {"d"}}, {}},
       {"+---+---+---+", "| a | b | c |", "| d |", "+---+---+---+"}},
      {"lines are joined and re-wrapped within the widest line",
       {{}, {{"Hi\nthere friend"}}, {}},
       {"+--------------+", "| Hi there     |", "| friend       |", "+--------------+"}},
      {"numbers right, other text left",
       {{}, {{"1,234.50"}, {"-7"}, {"12%"}, {"$12"}, {"1,23"}, {"12345"}}, {}},
       {"+----------+", "| 1,234.50 |", "|       -7 |", "| 12%      |", "| $12      |",
        "| 1,23     |", "|    12345 |", "+----------+"}},
      {"empty lines are empty words",
       {{}, {{"aaaa\n\nbbbb"}}, {}},
       {"+------+", "| aaaa |", "|      |", "| bbbb |", "+------+"}},
      {"a wide word widens its column",
       {{}, {{std::string(40, 'w') + " x"}}, {}},
       {"+" + std::string(42, '-') + "+", "| " + std::string(40, 'w') + " |",
        "| x" + std::string(39, ' ') + " |", "+" + std::string(42, '-') + "+"}},
      {"header cells centred and formatted",
       {{"Mr. Smith", "Version 2.0", "first_name"}, {{"x", "y", "z"}}, {}},
       {"+-----------+-------------+------------+",
        "| MR  SMITH | VERSION 2.0 | FIRST NAME |",
        "+-----------+-------------+------------+",
        "| x         | y           | z          |",
        "+-----------+-------------+------------+"}},
      {"header wider than the row, row cells missing",
       {{"a", "b"}, {{"xyz"}}, {}},
       {"+-----+---+", "|  A  | B |", "+-----+---+", "| xyz |", "+-----+---+"}},
      {"footer: an empty cell has no right rule",
       {{}, {{"apple", "x", "1"}}, {"Total", "", "42"}},
       {"+-------+---+----+", "| apple | x |  1 |", "+-------+---+----+",
        "| TOTAL |     42 |", "+-------+---+----+"}},
      {"footer shorter than the table reads missing cells as empty",
       {{}, {{"a", "b", "c"}}, {"Sum"}},
       {"+-----+---+---+", "| a   | b | c |", "+-----+---+---+", "| SUM |        ",
        "+-----+---+---+"}},
      {"a narrow column is filled to its width under a taller neighbour",
       {{}, {{"1", "Long description of the item here"}}, {}},
       {"+---+--------------------------------+", "| 1 | Long description of the item   |",
        "|   | here                           |", "+---+--------------------------------+"}},
      {"a two-line header",
       {{"aaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "c"}, {}, {}},
       {"+----------------------------------+---+",
        "|               AAAA               | C |",
        "| BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB |   |",
        "+----------------------------------+---+", "+----------------------------------+---+"}},
  };
  for (const auto& c : cases) EXPECT_EQ(drawTable(c.cells, false), join(c.lines)) << c.name;
}

TEST(Table, EastAsianWidths) {
  TableCells t;
  t.rows = {{"Привет", "日本"}};
  // East Asian widths count Привет as 12 rather than 6, so its rule widens to 14 dashes while the
  // cell text stays the same; 日本 is 4 either way.
  EXPECT_EQ(drawTable(t, false), join({"+--------+------+", "| Привет | 日本 |", "+--------+------+"}));
  EXPECT_EQ(drawTable(t, true),
            join({"+--------------+------+", "| Привет | 日本 |", "+--------------+------+"}));
}

// Colour sequences take no room when measuring and padding, but count as
// characters when wrapping.
TEST(Table, TerminalEscapesAreNotMeasured) {
  TableCells t;
  t.rows = {{"\x1b[31mred\x1b[0m"}};
  EXPECT_EQ(drawTable(t, false), join({"+-----+", "| \x1b[31mred\x1b[0m |", "+-----+"}));
}

TEST(Table, FormatTitle) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"Mr. Smith", "MR  SMITH"}, {"Version 2.0", "VERSION 2.0"}, {"first_name", "FIRST NAME"},
      {"Total.", "TOTAL"},        {"1. 2", "1. 2"},                {".5", ".5"},
      {"a.b", "A B"},             {"___", " "},                    {"", ""},
      {" x ", "X"},               {"straße", "STRAßE"},            {"цена", "ЦЕНА"},
  };
  // Periods become blanks or drop out unless they stand beside a digit, underscores become blanks,
  // outer blanks are trimmed, and letters, Cyrillic included, are uppercased.
  for (const auto& c : cases) EXPECT_EQ(formatTitle(c.in), c.out) << c.in;
}

TEST(Table, IsNumber) {
  struct Case { const char* in; bool num; };
  const Case cases[] = {
      {"12", true},      {"-7", true},       {"1,234.50", true}, {" 3.5 ", true},
      {"123,456,789", true}, {"0.0", true},
      {"", false},       {"-", false},       {"12%", false},     {"$12", false},
      {"1,23", false},   {"1234,567", false}, {"1.", false},     {".5", false},
      {"1.2.3", false},  {"+1", false},      {"1 2", false},
  };
  // A number is an optional minus, digits in comma groups of exactly three, and an optional point
  // followed by digits. Outer blanks are allowed, but a plus, a bare or extra point, an inner
  // blank or a unit sign makes the text a non-number.
  for (const auto& c : cases) EXPECT_EQ(isNumber(c.in), c.num) << c.in;
}

}  // namespace
}  // namespace render
