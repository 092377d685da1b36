// Long markup in pieces, so that no parse holds a tree for all of it.
//
// The parser's tree takes about 70 bytes per byte of element-dense markup;
// markup longer than kPieceBytes is parsed a piece at a time. pieceEnd gives
// the length of the first piece of `s`: all of it when it is at most
// kPieceBytes long, else at most kPieceBytes, ending before a '<' in the
// piece's last sixteenth where there is one, else at a UTF-8 character
// boundary. Markup open across the end of a piece is closed there.
//
// Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace html {

inline constexpr std::size_t kPieceBytes = 1 << 20;

std::size_t pieceEnd(std::string_view s);

}  // namespace html
