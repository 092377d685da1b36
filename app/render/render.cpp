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
#include "app/render/emit.h"
#include "app/render/layout.h"
#include "app/render/links.h"
#include "app/render/table.h"
#include "app/render/width.h"
#include "base/utf8.h"

#include <unicode/uchar.h>

namespace render {

namespace {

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

// ---- The walk ----

enum class Exit : unsigned char {
  None, Para, Li, Bold, Heading, Link, Div, Quote, Pre, Table, Tr, Tfoot, CellIter, CellPart,
  Space, Cell, Dd,  // tidy: a block boundary; a cell in one context; a definition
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
  std::size_t linkStart = 0;  // tidy a: where the link's text starts in ctx->out
};

// Tidy: elements that browsers show as blocks of their own and that have no
// rule of their own here; their boundaries separate words.
bool isBlock(html::TagId tag) {
  switch (tag) {
    case MyHTML_TAG_ADDRESS: case MyHTML_TAG_ARTICLE: case MyHTML_TAG_ASIDE: case MyHTML_TAG_CAPTION:
    case MyHTML_TAG_CENTER: case MyHTML_TAG_DETAILS: case MyHTML_TAG_DIALOG: case MyHTML_TAG_DIR:
    case MyHTML_TAG_FIELDSET: case MyHTML_TAG_FIGCAPTION: case MyHTML_TAG_FIGURE: case MyHTML_TAG_FOOTER:
    case MyHTML_TAG_FORM: case MyHTML_TAG_HEADER: case MyHTML_TAG_HGROUP: case MyHTML_TAG_HR:
    case MyHTML_TAG_LEGEND: case MyHTML_TAG_MAIN: case MyHTML_TAG_MENU: case MyHTML_TAG_NAV:
    case MyHTML_TAG_OPTION: case MyHTML_TAG_SECTION: case MyHTML_TAG_SUMMARY: case MyHTML_TAG_TBODY:
    case MyHTML_TAG_THEAD: case MyHTML_TAG_TFOOT: case MyHTML_TAG_TR: case MyHTML_TAG_TD: case MyHTML_TAG_TH:
    case MyHTML_TAG_LI: case MyHTML_TAG_TEMPLATE: case MyHTML_TAG_NOSCRIPT:
      return true;
    default:
      return false;
  }
}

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

  // The tidy layout's own rules; false when the common rule applies.
  bool tidyVisit(html::Node n, Ctx& c) {
    switch (n.tag()) {
      case MyHTML_TAG_SVG:
      case MyHTML_TAG_MATH:
        return true;  // drawings and formulas have no text to show
      case MyHTML_TAG_IMG:
        if (opts_.textOnly) return true;
        if (auto alt = n.attr("alt")) {
          std::string_view t = imageText(*alt);
          if (!t.empty()) {
            buf_.assign("[").append(t).append("]");
            emit(c, buf_, Piece::kText);
          }
        }
        return true;
      case MyHTML_TAG_A: {
        html::Node only = n.firstChild();
        if (only && !only.next() && only.is(MyHTML_TAG_IMG)) {
          // An image that is the whole link gives its text, without brackets.
          std::string_view t = imageText(only.attr("alt").value_or(""));
          if (t.empty()) return true;
          const std::size_t start = c.out.size();
          emit(c, t, Piece::kText);
          tidyLink(n, c, start);
          return true;
        }
        Frame& f = push(n.firstChild(), &c, Exit::Link, n);
        f.linkStart = c.out.size();
        return true;
      }
      case MyHTML_TAG_B:
      case MyHTML_TAG_STRONG:
        if (!c.pre) {
          fresh(n, c, Exit::Bold, true);
          stack_.back().own->collectGroups = true;
        } else {
          children(n, c, Exit::None);  // code keeps its text as it stands
        }
        return true;
      case MyHTML_TAG_PRE:
        if (c.lineLen > 0) emit(c, "\n");
        return false;
      case MyHTML_TAG_DL:
        emit(c, "\n\n");
        children(n, c, Exit::Para);
        return true;
      case MyHTML_TAG_DT:
        if (c.lineLen > 0) emit(c, "\n");
        children(n, c, Exit::Li);
        return true;
      case MyHTML_TAG_DD: {
        auto own = std::make_unique<Ctx>();
        own->tidy = true;
        own->mark = c.mark;
        own->drawTables = c.drawTables;
        own->cellDepth = c.cellDepth;
        own->endsWs = true;
        Ctx* oc = own.get();
        Frame& f = push(n.firstChild(), oc, Exit::Dd, n);
        f.own = std::move(own);
        f.outer = &c;
        return true;
      }
      case MyHTML_TAG_TH:
      case MyHTML_TAG_TD:
        c.space = true;
        if (c.drawTables && (n.tag() == MyHTML_TAG_TH || c.table.inFooter ||
                             c.table.rowIndex < c.table.cells.rows.size())) {
          // The cell's content in one context of its own: its line breaks
          // and pre lines stay lines of the cell.
          auto own = std::make_unique<Ctx>();
          own->tidy = true;
          own->mark = true;
          own->endsWs = true;
          own->cellDepth = c.cellDepth + 1;
          own->drawTables = own->cellDepth < kMaxDrawnTableNesting;
          Ctx* oc = own.get();
          Frame& f = push(n.firstChild(), oc, Exit::Cell, n);
          f.own = std::move(own);
          f.outer = &c;
          return true;
        }
        return false;
      default:
        if (!isBlock(n.tag())) return false;
        c.space = true;
        if (n.tag() == MyHTML_TAG_TR || n.tag() == MyHTML_TAG_TFOOT || n.tag() == MyHTML_TAG_LI) return false;
        children(n, c, Exit::Space);
        return true;
    }
  }

  // A tidy link's address after its text (which starts at out[start]).
  void tidyLink(html::Node a, Ctx& c, std::size_t start) {
    if (opts_.omitLinks || opts_.textOnly) return;
    auto href = a.attr("href");
    if (!href || href->empty()) return;
    std::string_view t = base::utf8::trimWhiteSpace(*href);
    if (t.starts_with("mailto:")) t.remove_prefix(7);
    std::string_view text = base::utf8::trimWhiteSpace(std::string_view(c.out).substr(std::min(start, c.out.size())));
    if (text.empty() || t.empty()) return;  // nothing to follow
    if (sameAddress(text, t)) {
      // The text is the address: written once, and never emphasised.
      if (c.collectGroups) {
        const std::size_t from = static_cast<std::size_t>(text.data() - c.out.data());
        c.groups.emplace_back(from, from + text.size());
      }
      c.afterGroup = true;
      return;
    }
    if (sameDocument(t, opts_.itemLink)) return;  // the message ends with it
    std::string s;
    s.reserve(t.size() + 4);
    s.append("( ").append(t).append(" )");
    emit(c, s, Piece::kGroup);
    if (c.collectGroups && c.out.ends_with(s)) c.groups.emplace_back(c.out.size() - s.size(), c.out.size());
  }

  // The end of tidy bold text: its words between asterisks, link groups
  // outside them, nothing around nothing.
  void tidyBold(Ctx& inner, Ctx& outer) {
    if (inner.leadSpace) outer.space = true;
    std::string s;
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    const bool marked = opts_.textOnly ? (s = inner.out, true)
                                       : emphasise(inner.out, inner.groups, s, outer.collectGroups ? &groups : nullptr);
    if (!marked || base::utf8::trimWhiteSpace(s).empty()) {
      emit(outer, s);  // line breaks stay
    } else {
      emit(outer, s, Piece::kText);
      if (outer.collectGroups && outer.out.ends_with(s)) {
        const std::size_t base = outer.out.size() - s.size();
        for (auto [from, to] : groups) outer.groups.emplace_back(base + from, base + to);
      }
    }
    outer.space = inner.space;
    outer.afterGroup = inner.afterGroup;
  }

  // A definition: its lines below the term, indented by four columns.
  void definition(Ctx& own, Ctx& outer) {
    cleanUpInPlace(own.out);
    if (own.out.empty()) return;
    if (outer.lineLen > 0) emit(outer, "\n");
    // (One blank more after each line feed: the clean-up takes it.)
    const std::string_view indent = outer.prefix.empty() ? "     " : "    ";
    std::string s;
    s.reserve(own.out.size() + own.out.size() / 8 + 8);
    for (std::size_t pos = 0;;) {
      std::size_t e = own.out.find('\n', pos);
      std::string_view line = std::string_view(own.out).substr(pos, e == std::string::npos ? std::string::npos : e - pos);
      if (!line.empty()) s.append(indent).append(line);
      if (e == std::string::npos) break;
      s.push_back('\n');
      pos = e + 1;
    }
    emit(outer, s);
    emit(outer, "\n");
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
    if (tidy_ && tidyVisit(n, c)) return;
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
        // (Tidy: its first word gets the blank that the clean-up removes.)
        stack_.back().own->space = true;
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
          c.table.cells.lines = tidy_;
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
        if (tidy_) {
          tidyBold(*f.own, *f.outer);
        } else if (opts_.textOnly) {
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
        if (tidy_)
          tidyLink(f.elem, c, f.linkStart);
        else
          link(f.elem, c);
        return;
      case Exit::Space:
        c.space = true;
        return;
      case Exit::Dd:
        definition(*f.own, *f.outer);
        return;
      case Exit::Cell: {
        cleanUpInPlace(f.own->out);
        TableState& t = f.outer->table;
        if (f.elem.tag() == MyHTML_TAG_TH)
          t.cells.header.push_back(std::move(f.own->out));
        else if (t.inFooter)
          t.cells.footer.push_back(std::move(f.own->out));
        else if (t.rowIndex < t.cells.rows.size())
          t.cells.rows[t.rowIndex].push_back(std::move(f.own->out));
        f.outer->space = true;
        return;
      }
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
        if (tidy_) emit(c, "\n");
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
