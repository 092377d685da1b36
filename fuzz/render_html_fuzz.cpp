// The renderer on arbitrary bytes: it must not crash and must give valid
// UTF-8 without surrounding whitespace, with and without table drawing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
  return 0;
}
