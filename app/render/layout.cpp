#include "app/render/layout.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/render/width.h"
#include "base/utf8.h"

namespace render {

namespace {

struct Line {
  std::string_view text;
  bool kept = false;  // protected: pre text or a drawing
};

// The quote depth of an empty quote line (">", "> ", ">>"), else 0.
std::size_t emptyQuoteDepth(std::string_view l) {
  std::size_t n = 0;
  while (n < l.size() && l[n] == '>') ++n;
  if (n == 0) return 0;
  if (n == l.size() || (n + 1 == l.size() && l[n] == ' ')) return n;
  return 0;
}

bool isQuoteLine(const Line& l) { return !l.text.empty() && l.text[0] == '>'; }

// The length of a list marker at the start of s ("* ", "12. "), else 0.
std::size_t markerLength(std::string_view s) {
  if (s.starts_with("* ")) return 2;
  std::size_t d = 0;
  while (d < s.size() && d < 9 && s[d] >= '0' && s[d] <= '9') ++d;
  if (d > 0 && s.substr(d).starts_with(". ")) return d + 2;
  return 0;
}

struct Unit {
  std::string_view text;
  std::size_t width;
};

// `indent`: blanks at the start of a line (a definition's) are kept on
// every line it is wrapped into.
void wrapLine(std::string& out, std::string_view line, std::size_t wrap, bool wide, bool indent) {
  std::size_t q = 0;
  while (q < line.size() && line[q] == '>') ++q;
  if (q > 0 && q < line.size() && line[q] == ' ') ++q;
  std::string_view quote = line.substr(0, q);
  std::string_view body = line.substr(q);
  std::size_t blanks = 0;
  while (indent && blanks < body.size() && body[blanks] == ' ') ++blanks;
  const std::size_t marker = blanks + markerLength(body.substr(blanks));
  std::string lead(quote);
  lead.append(marker, ' ');
  const std::size_t leadWidth = displayWidth(lead, wide);
  // The first line starts with the quote prefix and the marker.
  out.append(quote).append(body.substr(0, marker));
  std::size_t width = displayWidth(line.substr(0, q + marker), wide);
  body.remove_prefix(marker);
  // Words, an opening "(" kept with the word after it and a word that
  // starts with ")" with the word before it (the "( address )" of links).
  // (Scratch lists kept by the thread: lines are wrapped by the thousand.)
  static thread_local std::vector<std::string_view> words;
  words.clear();
  for (std::size_t pos = 0; pos < body.size();) {
    std::size_t e = body.find(' ', pos);
    if (e == std::string_view::npos) e = body.size();
    if (e > pos) words.push_back(body.substr(pos, e - pos));
    pos = e + 1;
  }
  // Units and their widths; a line that fits is written as it stands.
  static thread_local std::vector<Unit> units;
  units.clear();
  std::size_t total = width;
  for (std::size_t k = 0; k < words.size();) {
    // A unit: words[k..m) joined by blanks.
    std::size_t m = k + 1;
    while (m < words.size() && (words[m - 1] == "(" || words[m].starts_with(')'))) ++m;
    const char* from = words[k].data();
    const char* to = words[m - 1].data() + words[m - 1].size();
    std::string_view unit(from, static_cast<std::size_t>(to - from));
    units.push_back({unit, displayWidth(unit, wide)});
    total += (k == 0 ? 0 : 1) + units.back().width;
    k = m;
  }
  if (total <= wrap) {
    out.append(line.substr(q + marker));
    return;
  }
  bool lineHasWord = false;
  for (const Unit& u : units) {
    if (lineHasWord && width + 1 + u.width > wrap) {
      out.push_back('\n');
      out.append(lead);
      width = leadWidth;
      lineHasWord = false;
    }
    if (lineHasWord) {
      out.push_back(' ');
      ++width;
    }
    out.append(u.text);
    width += u.width;
    lineHasWord = true;
  }
}

}  // namespace

void finishLayout(std::string& text, bool tidy, std::size_t wrap, bool ambiguousWide) {
  const bool marked = text.find(kLineMark) != std::string::npos;
  if (!tidy && wrap == 0 && !marked) return;
  std::vector<Line> lines;
  for (std::size_t pos = 0;;) {
    std::size_t e = text.find('\n', pos);
    std::string_view l(text.data() + pos, (e == std::string::npos ? text.size() : e) - pos);
    lines.push_back({l, marked && l.find(kLineMark) != std::string_view::npos});
    if (e == std::string::npos) break;
    pos = e + 1;
  }
  std::vector<bool> drop(lines.size(), false);
  if (tidy) {
    for (std::size_t i = 0; i < lines.size();) {
      if (lines[i].kept || emptyQuoteDepth(lines[i].text) == 0) {
        ++i;
        continue;
      }
      std::size_t j = i;
      std::size_t best = i;
      while (j < lines.size() && !lines[j].kept && emptyQuoteDepth(lines[j].text) != 0) {
        if (emptyQuoteDepth(lines[j].text) < emptyQuoteDepth(lines[best].text)) best = j;
        ++j;
      }
      const bool inside = i > 0 && isQuoteLine(lines[i - 1]) && j < lines.size() && isQuoteLine(lines[j]);
      for (std::size_t k = i; k < j; ++k) drop[k] = !(inside && k == best);
      // A quote that opens right after a line of text is set apart from it
      // by an empty line.
      if (i > 0 && !isQuoteLine(lines[i - 1]) && !lines[i - 1].text.empty() && j < lines.size() &&
          isQuoteLine(lines[j])) {
        lines[i].text = {};
        drop[i] = false;
      }
      i = j;
    }
  }
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  bool first = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (drop[i]) continue;
    if (!first) out.push_back('\n');
    first = false;
    std::string_view l = lines[i].text;
    if (lines[i].kept) {
      for (char ch : l)
        if (ch != kLineMark) out.push_back(ch);
      continue;
    }
    if (wrap > 0 && l.size() > wrap)  // (a line of fewer bytes is narrower)
      wrapLine(out, l, wrap, ambiguousWide, tidy);
    else
      out.append(l);
  }
  // Lines dropped at either end may leave empty lines there.
  std::string_view t = base::utf8::trimWhiteSpace(out);
  if (t.size() != out.size()) {
    std::size_t lead = static_cast<std::size_t>(t.data() - out.data());
    out.resize(lead + t.size());
    out.erase(0, lead);
  }
  text = std::move(out);
}

namespace {

// A cell's lines joined with single blanks.
void appendFlat(std::string& out, std::string_view cell) {
  bool gap = false;
  for (std::size_t pos = 0; pos < cell.size();) {
    std::size_t e = cell.find('\n', pos);
    if (e == std::string_view::npos) e = cell.size();
    std::string_view l = cell.substr(pos, e - pos);
    if (l.ends_with(kLineMark)) l.remove_suffix(1);
    l = base::utf8::trimWhiteSpace(l);
    if (!l.empty()) {
      if (gap) out.push_back(' ');
      out.append(l);
      gap = true;
    }
    pos = e + 1;
  }
}

void appendBlock(std::string& out, const std::vector<std::string>& header,
                 const std::vector<std::string>& cells) {
  bool any = false;
  for (const auto& c : cells) any = any || !base::utf8::trimWhiteSpace(c).empty();
  if (!any) return;
  if (!out.empty()) out.append("\n\n");
  bool firstLine = true;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (!firstLine) out.push_back('\n');
    firstLine = false;
    if (i < header.size()) {
      std::size_t before = out.size();
      appendFlat(out, header[i]);
      if (out.size() != before) out.append(": ");
    }
    appendFlat(out, cells[i]);
  }
}

}  // namespace

std::string tableAsList(const TableCells& cells) {
  std::string out;
  for (const auto& row : cells.rows) appendBlock(out, cells.header, row);
  appendBlock(out, cells.header, cells.footer);
  return out;
}

}  // namespace render
