// The character reference decoders and the text extraction on arbitrary
// bytes. Decoding never makes text longer than a small multiple of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/xml/charref.h"
#include "app/feed/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size);
  if (xml::decodeCharRefs(s).size() > 2 * size + 8) abort();
  if (xml::decodeEntityRuns(s).size() > 2 * size + 8) abort();
  (void)feeds::extractText(s);
  return 0;
}
