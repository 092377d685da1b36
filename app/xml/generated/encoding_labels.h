// The WHATWG encoding label table (generated data, see
// scripts/gen_encodings.py): lower-case labels sorted byte-wise, each with
// its encoding's name. Internal to app/feed/encoding.
#pragma once

#include <cstddef>

namespace xml::detail {

struct EncodingLabel {
  const char* label;
  const char* name;
};

extern const EncodingLabel kEncodingLabels[];
extern const std::size_t kEncodingLabelCount;

}  // namespace xml::detail

namespace xml::detail {

extern const char16_t kIso885916High[96];

}  // namespace xml::detail
