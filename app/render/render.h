// The article body renderer: an item's HTML description to plain text.
//
// The description is parsed as an HTML document (WHATWG tree construction,
// see app/html/html_dom.h) and the tree is walked in document order. Words
// of neighbouring nodes are joined with one blank (none before a text that
// starts with a full stop); paragraphs and lists are set off by empty lines;
// list items get "* "; bold text is written between asterisks; h1 to h3 get
// a divider line of '*' or '-' as long as the heading; links are followed by
// their address in "( " and " )" (a "mailto:" scheme dropped); divisions and
// line breaks end lines; block quotes are prefixed with "> " per level and
// broken before 74 characters (each emitted text as a whole, its line feeds
// counted like blanks; a drawn table, by our choice, line by line, so that
// it stays as drawn); pre keeps its blanks and line feeds; head,
// script and style are dropped; tables are drawn with borders (table.h).
// Finally, the blank after each line feed is removed, runs of empty lines
// are cut to one and the text is trimmed.
//
// noscript: the parser runs with scripting disabled, so the content of a
// noscript element is parsed as markup and rendered like any other content
// (with scripting enabled it would be one raw text, its tags shown as
// text). Template contents are rendered like ordinary content.
//
// Bounded memory: a description longer than 1 MiB is parsed and rendered in
// pieces of at most 1 MiB (each ending before a '<' where one is near),
// joined by an empty line; markup open across the end of a piece ends there.
//
// Bounded output: all table drawings of one description together take at
// most 16 bytes per byte of the description plus 1 MiB; a table that would
// go beyond reads like paragraphs (its cells' texts run on), as tables
// nested more than eight deep in drawn cells do.
//
// Input that is not valid UTF-8 has each invalid byte replaced by U+FFFD;
// the output is always valid UTF-8. Nesting is handled without recursion,
// and the parser caps the tree depth, so hostile input cannot exhaust the
// stack. Errors: only when the parser cannot allocate its structures.
//
// Thread-safe: any number of threads may render at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace render {

// The layout of the text. classic: as described above. tidy, for reading
// in FTN readers: a blank between inline elements only where the markup has
// whitespace ("*Klein*: One", "un*break*able", "file .jhr"; in pre, code
// highlighted by a span per token keeps its spacing), block boundaries
// still separate; links: one with no text (or only an image without a
// usable alt) writes nothing, one whose text is its address writes it once,
// one to the item's own address (Options::itemLink) no address; emphasis
// encloses words, never a link group ("*View Full Coverage* ( url )"), and
// around nothing writes nothing; an image gives "[alt]" (nothing for an alt
// that is blank or a file name), svg and math nothing; dl gives each term
// on a line of its own and each definition below it indented by four
// columns; pre starts and ends its own lines; a cell's line breaks and pre
// lines stay lines in its drawing; no runs of empty quote lines
// (at most one between quoted paragraphs, none where a quote opens or
// closes); pre keeps its leading blanks; items of ol are numbered ("1. ",
// from its start attribute); ol, h4, h5 and h6 are set apart like
// paragraphs; a drawn table wider than 79 columns (or than `wrap`) is
// written as a list (layout.h).
enum class Layout { kClassic, kTidy };

struct Options {
  bool drawTables = true;  // off: tables read like paragraphs, cells run on
  bool omitLinks = false;  // on: no "( address )" after links
  bool textOnly = false;   // on: no asterisks, dividers, list markers or addresses
  Layout layout = Layout::kClassic;
  // Above 0: lines of text, list items (with a hanging indent) and quotes
  // are wrapped at blanks to this many display columns; pre text is kept
  // as it stands, and a drawn table wider than this is written as a list.
  std::size_t wrap = 0;
  // The item's own address (tidy): a link to it is not followed by its
  // address, which ends the message anyway.
  std::string itemLink;
};

inline constexpr const char* kRendererName = "render.renderHtml";

base::Result<std::string> renderHtml(std::string_view html, const Options& opts = {});

// The final clean-up applied to the walk's output and to each cell child:
// "\n " becomes "\n" (left to right), runs of line feeds become two, and
// White_Space is trimmed at both ends. Exposed for tests.
std::string cleanUp(std::string_view s);

}  // namespace render
