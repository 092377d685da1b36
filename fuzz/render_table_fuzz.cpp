// The table drawer on arbitrary cell lists. Input: sections separated by
// 0x02 (header, body rows..., footer as the last section when there are at
// least three), cells separated by 0x01. Invalid UTF-8 is replaced first, as
// the renderer does. The drawing must be valid UTF-8, end with a line feed,
// and have every border line equal to the first line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/render/table.h"
#include "base/utf8.h"

namespace {

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    std::size_t e = s.find(sep, pos);
    out.emplace_back(s.substr(pos, e == std::string_view::npos ? std::string_view::npos : e - pos));
    if (e == std::string_view::npos) return out;
    pos = e + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in = base::utf8::sanitize(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> sections = split(in, '\x02');
  render::TableCells t;
  for (std::size_t k = 0; k < sections.size(); ++k) {
    std::vector<std::string> cells = sections[k].empty() ? std::vector<std::string>{}
                                                          : split(sections[k], '\x01');
    if (k == 0)
      t.header = std::move(cells);
    else if (k + 1 == sections.size() && sections.size() >= 3)
      t.footer = std::move(cells);
    else
      t.rows.push_back(std::move(cells));
  }
  for (bool wide : {false, true}) {
    std::string out = render::drawTable(t, wide);
    if (!base::utf8::valid(out) || out.empty() || out.back() != '\n') std::abort();
    std::string_view first(out.data(), out.find('\n'));
    std::size_t pos = 0, borders = 0;
    while (pos < out.size()) {
      std::size_t e = out.find('\n', pos);
      std::string_view line(out.data() + pos, e - pos);
      if (!line.empty() && line[0] == '+') {
        if (line != first) std::abort();
        ++borders;
      }
      pos = e + 1;
    }
    if (borders < 2) std::abort();
  }
  return 0;
}
