#include "ftn/subject.h"

#include "base/utf8.h"
#include "ftn/pkt.h"
#include "ftn/transliterate.h"

namespace ftn {

namespace {

// Bytes that the character `r` takes in `e`'s set as written: one in a
// single-byte set, its own in UTF-8 (U+FFFD, three, for an invalid byte).
std::size_t writtenBytes(const Encoding& e, base::utf8::Rune r) {
  if (e.map != Charmap::UTF8) return 1;
  return r.cp == base::utf8::kInvalid ? 3 : static_cast<std::size_t>(r.len);
}

}  // namespace

std::string fitSubject(const Encoding& e, std::string_view subj) {
  constexpr std::size_t kField = subjectSize - 1;
  constexpr std::string_view kEllipsis = "...";
  std::string scratch;
  const std::string_view text = transliterate(e, subj, scratch);
  // The end of the text that fits the field, and of the part that leaves
  // room for the ellipsis.
  std::size_t used = 0, i = 0, room = std::string_view::npos;
  while (i < text.size()) {
    const base::utf8::Rune r = base::utf8::decode(text, i);
    const std::size_t n = writtenBytes(e, r);
    if (used + n > kField - kEllipsis.size() && room == std::string_view::npos) room = i;
    if (used + n > kField) break;
    used += n;
    i += static_cast<std::size_t>(r.len);
  }
  if (i >= text.size()) return std::string(subj);
  std::size_t cut = room;
  if (text[room] != ' ') {
    const std::size_t blank = text.rfind(' ', room);
    if (blank != std::string_view::npos && blank > 0) cut = blank;
  }
  auto trailing = [](char c) { return c == ' ' || c == ',' || c == ';' || c == ':' || c == '-'; };
  std::size_t end = cut;
  while (end > 0 && trailing(text[end - 1])) --end;
  if (end == 0) end = room;
  std::string out(text.substr(0, end));
  out += kEllipsis;
  return out;
}

}  // namespace ftn
