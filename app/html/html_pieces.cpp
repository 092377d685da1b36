/*
 * Finds where a first piece of markup ends: before a late '<' when there is one, else at a UTF-8
 * boundary.
 */
#include "app/html/html_pieces.h"

namespace html {

std::size_t pieceEnd(std::string_view s) {
  if (s.size() <= kPieceBytes) return s.size();
  std::size_t lt = s.rfind('<', kPieceBytes - 1);
  if (lt != std::string_view::npos && lt >= kPieceBytes - kPieceBytes / 16) return lt;
  std::size_t end = kPieceBytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return end;
}

}  // namespace html
