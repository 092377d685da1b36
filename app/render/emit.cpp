#include "app/render/emit.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "app/render/layout.h"
#include "base/utf8.h"

#include <unicode/uchar.h>

namespace render {

namespace {

// Lines inside block quotes are broken before they grow beyond this many
// characters (the prefix not counted).
constexpr std::size_t kQuoteLineMax = 74;

// Writes s, with the prefix after every line feed, and keeps the line length.
void writeChars(Ctx& c, std::string_view s) {
  if (c.mark && (c.pre || c.drawing)) {
    // Protected lines: marked, and in tidy pre text outside quotes each
    // line gets one more leading blank, the one the clean-up removes.
    const bool keepBlank = c.tidy && c.pre && c.prefix.empty();
    std::size_t pos = 0;
    while (true) {
      std::size_t nl = s.find('\n', pos);
      if (nl == std::string_view::npos) {
        c.out.append(s.substr(pos));
        c.lineLen += base::utf8::countValid(s.substr(pos));
        return;
      }
      c.out.append(s.substr(pos, nl - pos));
      c.out.push_back(kLineMark);
      c.out.push_back('\n');
      c.out.append(c.prefix);
      if (keepBlank) c.out.push_back(' ');
      c.lineLen = 0;
      pos = nl + 1;
    }
  }
  if (c.prefix.empty()) {
    c.out.append(s);
    const void* nl = s.empty() ? nullptr : ::memrchr(s.data(), '\n', s.size());
    if (nl == nullptr)
      c.lineLen += base::utf8::countValid(s);
    else
      c.lineLen = base::utf8::countValid(s.substr(static_cast<const char*>(nl) - s.data() + 1));
    return;
  }
  std::size_t pos = 0;
  while (true) {
    std::size_t nl = s.find('\n', pos);
    if (nl == std::string_view::npos) {
      c.out.append(s.substr(pos));
      c.lineLen += base::utf8::countValid(s.substr(pos));
      return;
    }
    c.out.append(s.substr(pos, nl + 1 - pos));
    c.out.append(c.prefix);
    c.lineLen = 0;
    pos = nl + 1;
  }
}

// Writes one piece: `body`, then a line feed when `nl`. A blank goes before
// it when `join`, it starts with a non-space and the last piece did not end
// in one.
void writePiece(Ctx& c, std::string_view body, bool nl, bool join) {
  if (body.empty() && !nl) return;
  char32_t first = body.empty() ? U'\n' : base::utf8::firstUnit(body);
  if (!base::utf8::isWhiteSpace(first) && !c.endsWs && join) {
    c.out.push_back(' ');
    ++c.lineLen;
  }
  c.endsWs = nl || base::utf8::isWhiteSpace(base::utf8::lastUnit(body));
  writeChars(c, body);
  if (nl) writeChars(c, "\n");
}

// How a text inside a quote may be broken (tidy): a link group is never
// broken; a text glued to the line before keeps its first word there.
enum class Breaking : unsigned char { kFree, kWhole, kFirstWordStays };

// An emitted text inside a block quote, or one line of a drawing (then
// without line feeds), broken so that no line grows beyond kQuoteLineMax
// characters; `lineLen` is the length of the line it continues. `nl`: the
// line ends with a line feed.
void emitQuotedLine(Ctx& c, std::string_view seg, bool nl, std::size_t lineLen, bool join,
                    Breaking breaking = Breaking::kFree) {
  if (seg.empty() && !nl) return;
  if (breaking == Breaking::kFirstWordStays && !seg.empty()) {
    std::size_t e = 0;
    while (e < seg.size()) {
      auto r = base::utf8::decode(seg, e);
      if (base::utf8::isWhiteSpace(r.cp)) break;
      e += static_cast<std::size_t>(r.len);
    }
    std::string_view word = seg.substr(0, e);
    writePiece(c, word, false, false);
    lineLen += base::utf8::countValid(word);
    seg.remove_prefix(e);
    const bool blank = seg.starts_with(' ');
    if (blank) seg.remove_prefix(1);
    emitQuotedLine(c, seg, nl, lineLen, blank);
    return;
  }
  // A full line first gets a lone line feed, also before a text that is
  // only a line feed.
  if (lineLen >= kQuoteLineMax) {
    writePiece(c, {}, true, join);
    lineLen = 0;
  }
  if (seg.empty()) {
    writePiece(c, {}, true, join);
    return;
  }
  std::size_t n = base::utf8::countValid(seg);
  if (breaking == Breaking::kWhole) {
    // The group starts a new line when it does not fit after the blank.
    if (lineLen > 0 && lineLen + 1 + n > kQuoteLineMax) writePiece(c, {}, true, join);
    writePiece(c, seg, nl, join);
    return;
  }
  bool broke = false;
  while (n + lineLen > kQuoteLineMax) {
    const std::size_t i = kQuoteLineMax - lineLen;  // < n
    // The cut goes before the last White_Space among characters 0..i, else
    // before the first one after them (else at the end).
    std::size_t cut = std::string_view::npos;
    std::size_t b = 0;  // ends at character i
    for (std::size_t k = 0;; ++k) {
      auto r = base::utf8::decode(seg, b);
      if (base::utf8::isWhiteSpace(r.cp)) cut = b;
      if (k == i) break;
      b += r.len;
    }
    if (cut == std::string_view::npos) {
      for (cut = b; cut < seg.size();) {
        auto r = base::utf8::decode(seg, cut);
        if (base::utf8::isWhiteSpace(r.cp)) break;
        cut += r.len;
      }
    }
    writePiece(c, seg.substr(0, cut), true, join);
    std::string_view rest = base::utf8::trimLeftWhiteSpace(seg.substr(cut));
    n -= base::utf8::countValid(seg.substr(0, seg.size() - rest.size()));
    seg = rest;
    lineLen = 0;
    broke = true;
    if (seg.empty()) break;
  }
  if (!seg.empty())
    writePiece(c, seg, nl, join);
  else if (nl && !broke)
    writePiece(c, {}, true, join);
}

bool isRun(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// The first blank, tab, carriage return or line feed at or after p, or end.
// Eight bytes at a time: a word without a byte below 0x21 holds none.
const char* nextRun(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // Marks bytes below 0x21; the lowest mark is always a true one.
      const std::uint64_t low = (w - 0x21 * kOnes) & ~w & kHigh;
      if (low == 0) {
        p += 8;
        continue;
      }
      p += std::countr_zero(low) / 8;
      if (isRun(*p)) return p;
      ++p;
    }
  }
  while (p != end && !isRun(*p)) ++p;
  return p;
}

}  // namespace

void emit(Ctx& c, std::string_view t, Piece kind) {
  if (t.empty()) return;
  bool join = t[0] != '.';
  Breaking breaking = Breaking::kFree;
  if (c.tidy && kind != Piece::kMarkup) {
    if (kind == Piece::kGroup) {
      join = true;
      breaking = Breaking::kWhole;
    } else {
      const bool punct = startsWithClosingPunct(t);
      join = !c.pre && (c.space || (c.afterGroup && !punct));
      if (!join && punct && !c.pre) breaking = Breaking::kFirstWordStays;
    }
  }
  if (c.tidy) {
    if (c.out.empty()) c.leadSpace = join && c.space;
    c.space = false;
    c.afterGroup = kind == Piece::kGroup;
  }
  if (c.quoteLevel == 0) {
    writePiece(c, t, false, join);
    return;
  }
  emitQuotedLine(c, t, false, c.lineLen, join, breaking);
}

void emitDrawing(Ctx& c, std::string_view t) {
  if (t.empty()) return;
  const bool join = t[0] != '.';
  if (c.tidy) {
    c.space = false;
    c.afterGroup = false;
  }
  if (c.quoteLevel == 0) {
    writePiece(c, t, false, join);
    return;
  }
  std::size_t lineLen = c.lineLen;
  std::size_t pos = 0;
  while (true) {
    std::size_t e = t.find('\n', pos);
    bool nl = e != std::string_view::npos;
    emitQuotedLine(c, t.substr(pos, nl ? e - pos : std::string_view::npos), nl, lineLen, join);
    if (!nl) break;
    pos = e + 1;
    lineLen = 0;
  }
}

bool startsWithClosingPunct(std::string_view t) {
  if (t.empty()) return false;
  switch (t[0]) {
    case '.': case ',': case ';': case ':': case '!': case '?': case ')': case ']': case '}':
    case '\'': case '"':
      return true;
    default:
      break;
  }
  if (static_cast<unsigned char>(t[0]) < 0x80) return false;
  switch (u_charType(static_cast<UChar32>(base::utf8::firstUnit(t)))) {
    case U_END_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

void textRule(Ctx& c, std::string_view text, std::string& buf) {
  if (c.pre) {
    // Tidy: a pre text that starts a line keeps its first blank too.
    if (c.tidy && c.prefix.empty() && text.starts_with(' ') && !c.out.empty() && c.out.back() == '\n') {
      buf.assign(" ").append(text);
      emit(c, buf, Piece::kText);
      return;
    }
    emit(c, text, Piece::kText);
    return;
  }
  // Runs of blanks, tabs, carriage returns and line feeds become one blank;
  // the text between them is copied a span at a time. A text without such a
  // run other than single blanks is emitted as it stands.
  const char* p = text.data();
  const char* end = p + text.size();
  const char* q = p;
  std::string_view t;
  while ((q = nextRun(q, end)) != end && *q == ' ' && (q + 1 == end || !isRun(q[1]))) ++q;
  if (q == end) {
    t = text;
  } else {
    buf.assign(p, q);
    p = q;
    while (p != end) {
      while (p != end && isRun(*p)) ++p;
      buf.push_back(' ');
      q = nextRun(p, end);
      buf.append(p, q);
      p = q;
    }
    t = buf;
  }
  std::string_view trimmed = base::utf8::trimWhiteSpace(t);
  if (!c.tidy) {
    emit(c, trimmed);
    return;
  }
  // Tidy: whitespace at either end of the text is a blank due there.
  if (trimmed.empty()) {
    if (!t.empty()) c.space = true;
    return;
  }
  if (trimmed.data() != t.data()) c.space = true;
  emit(c, trimmed, Piece::kText);
  if (trimmed.size() != t.size() && trimmed.data() + trimmed.size() != t.data() + t.size()) c.space = true;
}

}  // namespace render
