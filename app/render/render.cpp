#include "app/render/render.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/html/html_dom.h"
#include "app/html/html_pieces.h"
#include "app/render/layout.h"
#include "app/render/table.h"
#include "app/render/width.h"
#include "base/utf8.h"

#include <unicode/uchar.h>

namespace render {

namespace {

// Lines inside block quotes are broken before they grow beyond this many
// characters (the prefix not counted).
constexpr std::size_t kQuoteLineMax = 74;

// In the tidy layout without wrapping, a drawn table wider than this is
// written as a list.
constexpr std::size_t kTidyTableMax = 79;

// Tables nested in the cells of more than this many drawn tables are not
// drawn: they read like paragraphs, their cells running on. Every level of
// nesting re-wraps the whole drawing inside it, so hostile nesting would
// otherwise cost time in proportion to its depth times its size.
constexpr int kMaxDrawnTableNesting = 8;

// All the table drawings of one description together may take at most this
// many bytes per byte of the description, plus the slack below; a table
// whose drawing would not fit reads like paragraphs (its cells' texts run
// on). Padding to column widths otherwise lets one long cell blow a small
// description up without bound (a 65,536-character cell over 4,000 short
// rows drew 262 MB). Real tables stay far below.
constexpr std::size_t kTableBytesPerInputByte = 16;
constexpr std::size_t kTableBytesSlack = 1 << 20;

void cleanUpInPlace(std::string& s);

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
};

// ---- The emit rule ----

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
// it when it starts with a non-space, the last piece did not end in one, and
// the emitted text does not start with a full stop.
void writePiece(Ctx& c, std::string_view body, bool nl, bool dotStart) {
  if (body.empty() && !nl) return;
  char32_t first = body.empty() ? U'\n' : base::utf8::firstUnit(body);
  if (!base::utf8::isWhiteSpace(first) && !c.endsWs && !dotStart) {
    c.out.push_back(' ');
    ++c.lineLen;
  }
  c.endsWs = nl || base::utf8::isWhiteSpace(base::utf8::lastUnit(body));
  writeChars(c, body);
  if (nl) writeChars(c, "\n");
}

// An emitted text inside a block quote, or one line of a drawing (then
// without line feeds), broken so that no line grows beyond kQuoteLineMax characters; `lineLen` is
// the length of the line it continues. `nl`: the line ends with a line feed.
void emitQuotedLine(Ctx& c, std::string_view seg, bool nl, std::size_t lineLen, bool dotStart) {
  if (seg.empty() && !nl) return;
  // A full line first gets a lone line feed, also before a text that is
  // only a line feed.
  if (lineLen >= kQuoteLineMax) {
    writePiece(c, {}, true, dotStart);
    lineLen = 0;
  }
  if (seg.empty()) {
    writePiece(c, {}, true, dotStart);
    return;
  }
  std::size_t n = base::utf8::countValid(seg);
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
    writePiece(c, seg.substr(0, cut), true, dotStart);
    std::string_view rest = base::utf8::trimLeftWhiteSpace(seg.substr(cut));
    n -= base::utf8::countValid(seg.substr(0, seg.size() - rest.size()));
    seg = rest;
    lineLen = 0;
    broke = true;
    if (seg.empty()) break;
  }
  if (!seg.empty())
    writePiece(c, seg, nl, dotStart);
  else if (nl && !broke)
    writePiece(c, {}, true, dotStart);
}

// Emits t. Inside a block quote the text is broken as a whole: its line
// feeds count as characters and as places to break, like blanks. `glue`:
// no blank before it (tidy punctuation).
void emit(Ctx& c, std::string_view t, bool glue = false) {
  if (t.empty()) return;
  const bool dotStart = glue || t[0] == '.';
  if (c.quoteLevel == 0) {
    writePiece(c, t, false, dotStart);
    return;
  }
  emitQuotedLine(c, t, false, c.lineLen, dotStart);
}

// Emits a drawn table. Inside a quote each of its lines is broken on its
// own, so a drawing no wider than the room keeps its lines as drawn.
void emitDrawing(Ctx& c, std::string_view t) {
  if (t.empty()) return;
  const bool dotStart = t[0] == '.';
  if (c.quoteLevel == 0) {
    writePiece(c, t, false, dotStart);
    return;
  }
  std::size_t lineLen = c.lineLen;
  std::size_t pos = 0;
  while (true) {
    std::size_t e = t.find('\n', pos);
    bool nl = e != std::string_view::npos;
    emitQuotedLine(c, t.substr(pos, nl ? e - pos : std::string_view::npos), nl, lineLen, dotStart);
    if (!nl) break;
    pos = e + 1;
    lineLen = 0;
  }
}

// ---- The text rule ----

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

// Whether t starts with punctuation that closes or ends something (". , ; :
// ! ? ) ] }", quotes, and the Unicode closing, final and other
// punctuation).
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
      emit(c, buf);
      return;
    }
    emit(c, text);
    return;
  }
  // Tidy: punctuation that follows an element without a blank in the
  // markup follows it without a blank in the text.
  const bool glue = c.tidy && !text.empty() && !isRun(text[0]) && !c.out.empty() &&
                    startsWithClosingPunct(base::utf8::trimWhiteSpace(text));
  // Runs of blanks, tabs, carriage returns and line feeds become one blank;
  // the text between them is copied a span at a time. A text without such a
  // run other than single blanks is emitted as it stands.
  const char* p = text.data();
  const char* end = p + text.size();
  const char* q = p;
  while ((q = nextRun(q, end)) != end && *q == ' ' && (q + 1 == end || !isRun(q[1]))) ++q;
  if (q == end) {
    emit(c, base::utf8::trimWhiteSpace(text), glue);
    return;
  }
  buf.assign(p, q);
  p = q;
  while (p != end) {
    while (p != end && isRun(*p)) ++p;
    buf.push_back(' ');
    q = nextRun(p, end);
    buf.append(p, q);
    p = q;
  }
  emit(c, base::utf8::trimWhiteSpace(buf), glue);
}

// ---- The walk ----

enum class Exit : unsigned char {
  None, Para, Li, Bold, Heading, Link, Div, Quote, Pre, Table, Tr, Tfoot, CellIter, CellPart,
};

struct Frame {
  html::Node next;            // next child to walk
  bool single = false;        // walk only `next`, not its following siblings
  Ctx* ctx = nullptr;         // context of the children (for CellIter: the cell's table)
  Exit exit = Exit::None;
  html::Node elem;            // the element whose children these are
  std::unique_ptr<Ctx> own;   // fresh context of Bold, Heading and CellPart
  Ctx* outer = nullptr;       // context that receives a fresh context's result
  std::string cell;           // CellIter: the cell text so far
  bool cellStarted = false;
  long olNext = 1;            // tidy ol: the number of its next item
};

class Walker {
 public:
  Walker(const Options& o, std::size_t tableBudget)
      : opts_(o),
        tableBudget_(tableBudget),
        tidy_(o.layout == Layout::kTidy),
        listWider_(o.wrap > 0 ? o.wrap : tidy_ ? kTidyTableMax : 0) {}

  // `sizeHint`: bytes of the markup, a bound for most renderings.
  std::string run(html::Node root, bool drawTables, std::size_t sizeHint) {
    Ctx top;
    top.drawTables = drawTables;
    top.tidy = tidy_;
    top.mark = tidy_ || opts_.wrap > 0;
    top.out.reserve(sizeHint);
    stack_.reserve(32);
    push(root, &top, Exit::None, root).single = true;
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (!f.next) {
        finish();
        continue;
      }
      html::Node n = f.next;
      f.next = f.single ? html::Node() : n.next();
      if (f.exit == Exit::CellIter) {
        // Each child of a cell is walked on its own in a fresh context.
        auto own = std::make_unique<Ctx>();
        own->cellDepth = f.ctx->cellDepth + 1;
        own->drawTables = own->cellDepth < kMaxDrawnTableNesting;
        own->tidy = tidy_;
        Ctx* oc = own.get();
        Frame& g = push(n, oc, Exit::CellPart, n);
        g.single = true;
        g.own = std::move(own);
        continue;
      }
      visit(n, *f.ctx);
    }
    cleanUpInPlace(top.out);
    if (top.mark) finishLayout(top.out, tidy_, opts_.wrap, eastAsianAmbiguousWide());
    return std::move(top.out);
  }

 private:
  // Pushes a frame that walks `first` and its following siblings in ctx.
  Frame& push(html::Node first, Ctx* ctx, Exit exit, html::Node elem) {
    Frame& f = stack_.emplace_back();
    f.next = first;
    f.ctx = ctx;
    f.exit = exit;
    f.elem = elem;
    return f;
  }

  void children(html::Node n, Ctx& c, Exit exit) { push(n.firstChild(), &c, exit, n); }

  // Children in a fresh context whose result goes to `outer`.
  void fresh(html::Node n, Ctx& outer, Exit exit, bool endsWs) {
    auto own = std::make_unique<Ctx>();
    own->endsWs = endsWs;
    own->tidy = outer.tidy;
    own->mark = outer.mark;
    Ctx* oc = own.get();
    Frame& f = push(n.firstChild(), oc, exit, n);
    f.own = std::move(own);
    f.outer = &outer;
  }

  void link(html::Node a, Ctx& c) {
    if (opts_.omitLinks || opts_.textOnly) return;
    auto href = a.attr("href");
    if (!href || href->empty()) return;
    std::string_view t = base::utf8::trimWhiteSpace(*href);
    if (t.starts_with("mailto:")) t.remove_prefix(7);
    std::string s;
    s.reserve(t.size() + 4);
    s.append("( ").append(t).append(" )");
    emit(c, s);
  }

  void visit(html::Node n, Ctx& c) {
    if (n.isText()) {
      textRule(c, n.text(), buf_);
      return;
    }
    if (!n.isElement()) {
      children(n, c, Exit::None);
      return;
    }
    c.justClosedDiv = false;
    switch (n.tag()) {
      case MyHTML_TAG_HEAD:
      case MyHTML_TAG_SCRIPT:
      case MyHTML_TAG_STYLE:
        return;
      case MyHTML_TAG_P:
      case MyHTML_TAG_UL:
        emit(c, "\n\n");
        children(n, c, Exit::Para);
        return;
      case MyHTML_TAG_OL:
      case MyHTML_TAG_H4:
      case MyHTML_TAG_H5:
      case MyHTML_TAG_H6:
        if (!tidy_) {
          children(n, c, Exit::None);
          return;
        }
        emit(c, "\n\n");
        children(n, c, Exit::Para);
        if (n.tag() == MyHTML_TAG_OL) stack_.back().olNext = listStart(n);
        return;
      case MyHTML_TAG_BR:
        emit(c, "\n");
        return;
      case MyHTML_TAG_LI:
        if (opts_.textOnly) {
        } else if (tidy_ && stack_.back().elem && stack_.back().elem.tag() == MyHTML_TAG_OL) {
          std::string marker = std::to_string(stack_.back().olNext++);
          marker.append(". ");
          emit(c, marker);
        } else {
          emit(c, "* ");
        }
        children(n, c, Exit::Li);
        return;
      case MyHTML_TAG_B:
      case MyHTML_TAG_STRONG:
        fresh(n, c, Exit::Bold, true);
        return;
      case MyHTML_TAG_H1:
      case MyHTML_TAG_H2:
      case MyHTML_TAG_H3:
        fresh(n, c, Exit::Heading, false);
        return;
      case MyHTML_TAG_A: {
        html::Node only = n.firstChild();
        if (only && !only.next() && only.tag() == MyHTML_TAG_IMG) {
          if (auto alt = only.attr("alt")) emit(c, *alt);
          link(n, c);
          return;
        }
        children(n, c, Exit::Link);
        return;
      }
      case MyHTML_TAG_DIV:
        if (c.lineLen > 0) emit(c, "\n");
        children(n, c, Exit::Div);
        return;
      case MyHTML_TAG_BLOCKQUOTE:
        ++c.quoteLevel;
        c.prefix.assign(static_cast<std::size_t>(c.quoteLevel), '>');
        c.prefix.push_back(' ');
        emit(c, "\n");
        if (c.quoteLevel == 1) emit(c, "\n");
        children(n, c, Exit::Quote);
        return;
      case MyHTML_TAG_PRE:
        c.pre = true;  // (with marks: its lines are marked as written)
        children(n, c, Exit::Pre);
        return;
      case MyHTML_TAG_TABLE:
        emit(c, "\n\n");
        if (c.drawTables) {
          c.table = TableState{};
          children(n, c, Exit::Table);
        } else {
          children(n, c, Exit::Para);
        }
        return;
      case MyHTML_TAG_TR:
        if (c.drawTables) {
          c.table.cells.rows.emplace_back();
          children(n, c, Exit::Tr);
        } else {
          children(n, c, Exit::None);
        }
        return;
      case MyHTML_TAG_TH:
      case MyHTML_TAG_TD:
        // A data cell outside any row of the table (possible in template
        // content) has no row to join: its content is written in place.
        if (c.drawTables && (n.tag() == MyHTML_TAG_TH || c.table.inFooter ||
                             c.table.rowIndex < c.table.cells.rows.size())) {
          push(n.firstChild(), &c, Exit::CellIter, n);
        } else {
          children(n, c, Exit::None);
        }
        return;
      case MyHTML_TAG_TFOOT:
        if (c.drawTables) {
          c.table.inFooter = true;
          children(n, c, Exit::Tfoot);
        } else {
          children(n, c, Exit::None);
        }
        return;
      default:
        children(n, c, Exit::None);
        return;
    }
  }

  // Pops the top frame and applies its element's closing rule.
  void finish() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    Ctx& c = *f.ctx;
    switch (f.exit) {
      case Exit::None:
        return;
      case Exit::Para:
        emit(c, "\n\n");
        return;
      case Exit::Li:
        emit(c, "\n");
        return;
      case Exit::Bold:
        if (opts_.textOnly) {
          emit(*f.outer, f.own->out);
        } else {
          std::string s;
          s.reserve(f.own->out.size() + 2);
          s.append("*").append(f.own->out).append("*");
          emit(*f.outer, s);
        }
        return;
      case Exit::Heading:
        heading(f.elem.tag(), f.own->out, *f.outer);
        return;
      case Exit::Link:
        link(f.elem, c);
        return;
      case Exit::Div:
        if (!c.justClosedDiv) emit(c, "\n");
        c.justClosedDiv = true;
        return;
      case Exit::Quote:
        --c.quoteLevel;
        c.prefix.assign(static_cast<std::size_t>(c.quoteLevel), '>');
        if (c.quoteLevel > 0) c.prefix.push_back(' ');
        emit(c, "\n\n");
        return;
      case Exit::Pre:
        if (c.mark) {
          // The blank kept for a line that never came goes; a last line
          // that holds something is marked.
          if (c.tidy && c.prefix.empty() && c.out.ends_with("\n ")) c.out.pop_back();
          if (!c.out.empty() && c.out.back() != '\n') c.out.push_back(kLineMark);
        }
        c.pre = false;
        return;
      case Exit::Table:
        if (auto drawing = drawTableWithin(c.table.cells, tableBudget_)) {
          tableBudget_ -= drawing->size();
          if (tooWide(c, *drawing)) {
            emit(c, tableAsList(c.table.cells));
          } else {
            c.drawing = true;
            emitDrawing(c, *drawing);
            c.drawing = false;
          }
        } else {
          const TableCells& t = c.table.cells;
          for (const auto& cell : t.header) emit(c, cell);
          for (const auto& row : t.rows)
            for (const auto& cell : row) emit(c, cell);
          for (const auto& cell : t.footer) emit(c, cell);
        }
        emit(c, "\n\n");
        return;
      case Exit::Tr:
        ++c.table.rowIndex;
        return;
      case Exit::Tfoot:
        c.table.inFooter = false;
        return;
      case Exit::CellPart: {
        Frame& cellFrame = stack_.back();
        if (cellFrame.cellStarted) cellFrame.cell.push_back('\n');
        cleanUpInPlace(f.own->out);
        cellFrame.cell.append(f.own->out);
        cellFrame.cellStarted = true;
        return;
      }
      case Exit::CellIter: {
        TableState& t = c.table;
        if (f.elem.tag() == MyHTML_TAG_TH)
          t.cells.header.push_back(std::move(f.cell));
        else if (t.inFooter)
          t.cells.footer.push_back(std::move(f.cell));
        else if (t.rowIndex < t.cells.rows.size())
          t.cells.rows[t.rowIndex].push_back(std::move(f.cell));
        return;
      }
    }
  }

  void heading(html::TagId tag, const std::string& h, Ctx& outer) {
    if (opts_.textOnly) {
      std::string s = "\n\n" + h + "\n\n";
      emit(outer, s);
      return;
    }
    // Divider: as long as the longest line of the heading text, less one
    // (the text starts with the blank that joins it to what came before).
    std::size_t d = 0;
    std::size_t pos = 0;
    while (true) {
      std::size_t e = h.find('\n', pos);
      std::size_t len = base::utf8::countValid(std::string_view(h).substr(
          pos, e == std::string::npos ? std::string::npos : e - pos));
      if (len > 0) d = std::max(d, len - 1);
      if (e == std::string::npos) break;
      pos = e + 1;
    }
    std::string divider(d, tag == MyHTML_TAG_H1 ? '*' : '-');
    std::string s;
    s.reserve(h.size() + 2 * d + 8);
    s.append("\n\n");
    if (tag != MyHTML_TAG_H3) s.append(divider).append("\n");
    s.append(h).append("\n").append(divider).append("\n\n");
    emit(outer, s);
  }

  // Whether a drawing is written as a list instead: wider than the layout
  // allows (a drawn table in a cell stays drawn).
  bool tooWide(const Ctx& c, std::string_view drawing) const {
    if (listWider_ == 0 || c.cellDepth > 0) return false;
    std::string_view first = drawing.substr(0, drawing.find('\n'));
    return c.prefix.size() + displayWidth(first, eastAsianAmbiguousWide()) > listWider_;
  }

  // The number of the first item of an ol: its start attribute, else 1.
  static long listStart(html::Node ol) {
    auto v = ol.attr("start");
    if (!v) return 1;
    std::string_view t = base::utf8::trimWhiteSpace(*v);
    long n = 1;
    auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    return r.ec == std::errc() ? n : 1;
  }

  const Options& opts_;
  std::size_t tableBudget_;  // bytes the drawings may still take
  const bool tidy_;
  const std::size_t listWider_;  // tables wider than this are lists; 0: never
  std::vector<Frame> stack_;
  std::string buf_;
};

// cleanUp on s itself: what is written never runs ahead of what is read.
void cleanUpInPlace(std::string& s) {
  // One pass: each line feed drops the blank right after it, and each run
  // of line feeds (so counted) is written as at most two.
  char* d = s.data();
  const std::size_t size = s.size();
  std::size_t w = 0;
  std::size_t i = 0;
  while (i < size) {
    const void* found = std::memchr(d + i, '\n', size - i);
    const std::size_t nl = found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - d);
    if (w != i) std::memmove(d + w, d + i, nl - i);
    w += nl - i;
    if (nl == size) break;
    std::size_t k = nl;
    int run = 0;
    while (k < size && d[k] == '\n') {
      ++run;
      ++k;
      if (k < size && d[k] == ' ') ++k;
    }
    d[w++] = '\n';
    if (run >= 2) d[w++] = '\n';
    i = k;
  }
  s.resize(w);
  std::string_view t = base::utf8::trimWhiteSpace(s);
  if (t.size() != s.size()) {
    std::size_t lead = static_cast<std::size_t>(t.data() - s.data());
    s.resize(lead + t.size());
    s.erase(0, lead);
  }
}

}  // namespace

std::string cleanUp(std::string_view s) {
  std::string out(s);
  cleanUpInPlace(out);
  return out;
}

base::Result<std::string> renderHtml(std::string_view html, const Options& opts) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  for (int k = 0; k < 2 && html.starts_with(kBom); ++k) html.remove_prefix(kBom.size());
  std::string clean;
  if (!base::utf8::valid(html)) {
    clean = base::utf8::sanitize(html);
    html = clean;
  }
  // A long description is parsed and walked in pieces, so that the parser's
  // tree (about 70 bytes per byte of element-dense markup) stays bounded.
  std::string out;
  while (!html.empty()) {
    std::string_view piece = html.substr(0, html::pieceEnd(html));
    html.remove_prefix(piece.size());
    auto doc = html::Document::parse(piece);
    if (!doc) return doc.error();
    Walker w(opts, kTableBytesPerInputByte * piece.size() + kTableBytesSlack);
    std::string part = w.run(doc->document(), opts.drawTables, piece.size());
    if (part.empty()) continue;
    if (out.empty()) {
      out = std::move(part);
      continue;
    }
    out.append("\n\n");
    out.append(part);
  }
  // The parser can split a character of valid input between two texts (seen
  // with text moved out of a table around a cut-off tag): such a stray byte
  // becomes U+FFFD, so the text is always valid UTF-8.
  if (!base::utf8::valid(out)) out = base::utf8::sanitize(out);
  return out;
}

}  // namespace render
