// The renderer on arbitrary bytes: it must not crash and must give valid
// UTF-8 without surrounding whitespace, with and without table drawing, and
// in the tidy layout wrapped to 20 and 79 columns (no line marks left).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/render/render.h"
#include "base/utf8.h"
#include "base/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  for (bool tables : {true, false}) {
    render::Options o;
    o.drawTables = tables;
    auto r = render::renderHtml(in, o);
    if (!r) std::abort();
    if (!base::utf8::valid(*r)) std::abort();
    if (base::utf8::trimWhiteSpace(*r).size() != r->size()) std::abort();
  }
  for (std::size_t wrap : {std::size_t{20}, std::size_t{79}}) {
    render::Options o;
    o.layout = render::Layout::kTidy;
    o.wrap = wrap;
    auto r = render::renderHtml(in, o);
    if (!r) std::abort();
    if (!base::utf8::valid(*r)) std::abort();
    if (base::utf8::trimWhiteSpace(*r).size() != r->size()) std::abort();
    if (r->find('\x01') != std::string::npos) std::abort();
  }
  return 0;
}
