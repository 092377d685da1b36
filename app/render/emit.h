// Internal to the renderer: the state of one walk (Ctx) and how texts are
// written into it, the emit rule and the text rule.
//
// The emit rule joins pieces with one blank. In the classic layout a blank
// goes between two pieces unless one side is White_Space or the text starts
// with a full stop. In the tidy layout that holds for markup the renderer
// makes (markers, line feeds); running text (Piece::kText) gets a blank only
// where the markup had whitespace or a block boundary there (`space`), or
// after a link group unless it starts with closing punctuation; a link group
// (Piece::kGroup) is always set off by a blank and, inside a quote, never
// broken: a group that does not fit starts a new line, and closing
// punctuation right after it stays on its line.
//
// Inside block quotes every emitted text is broken so that no line grows
// beyond 74 characters (the prefix not counted), see emitQuoted in emit.cpp.
//
// Not thread-safe: a Ctx belongs to one walk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/render/table.h"

namespace render {

struct TableState {
  TableCells cells;
  std::size_t rowIndex = 0;
  bool inFooter = false;
};

// The state of one walk.
struct Ctx {
  std::string out;
  std::string prefix;             // written after every line feed
  bool drawTables = false;
  bool endsWs = false;            // the last piece written ended in White_Space
  bool justClosedDiv = false;
  int quoteLevel = 0;
  int cellDepth = 0;              // drawn tables whose cells enclose this context
  std::size_t lineLen = 0;        // characters since the last line feed
  bool pre = false;
  TableState table;
  // Layout options (render.h): `mark` ends each line of pre text and of
  // drawings with kLineMark before its line feed; `tidy` as the layout.
  bool mark = false;
  bool tidy = false;
  bool drawing = false;           // a drawn table is being written
  // Tidy spacing: a blank is due before the next word (whitespace in the
  // markup or a block boundary); the last piece was a link group; a blank
  // was due before the first piece of this context.
  bool space = false;
  bool afterGroup = false;
  bool leadSpace = false;
  // Tidy emphasis: byte ranges of `out` that are link groups (or links
  // written once), kept when `collectGroups`.
  bool collectGroups = false;
  std::vector<std::pair<std::size_t, std::size_t>> groups;
};

// What an emitted text is, for the tidy layout's spacing.
enum class Piece : unsigned char {
  kMarkup,  // made by the renderer: markers, line feeds, drawings
  kText,    // running text of the markup (texts, emphasis, image texts)
  kGroup,   // a link group "( address )"
};

// Emits t (the emit rule).
void emit(Ctx& c, std::string_view t, Piece kind = Piece::kMarkup);

// Emits a drawn table. Inside a quote each of its lines is broken on its
// own, so a drawing no wider than the room keeps its lines as drawn.
void emitDrawing(Ctx& c, std::string_view t);

// The text rule for a text node; `buf` is scratch space.
void textRule(Ctx& c, std::string_view text, std::string& buf);

// Whether t starts with punctuation that closes or ends something (". , ; :
// ! ? ) ] }", quotes, and the Unicode closing, final and other
// punctuation).
bool startsWithClosingPunct(std::string_view t);

}  // namespace render
