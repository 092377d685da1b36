// The XML tokenizer and the document decoding on arbitrary bytes: every
// event, inner markup and own text taken, nothing may crash, and inner
// markup must lie inside the document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/xml/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto doc = xml::decodeXml(body);
  if (!doc) return 0;
  std::string_view text = doc->text();
  xml::XmlTokenizer t(text);
  for (int n = 0;; ++n) {
    auto k = t.next();
    if (!k || *k == xml::XmlTokenizer::kEof) break;
    if (*k != xml::XmlTokenizer::kStart) continue;
    (void)t.namespaceOf(t.prefix());
    for (const auto& a : t.attrs()) (void)xml::decodeXmlText(a.raw);
    if (n % 3 == 1) {
      auto inner = t.skipElement();
      if (inner && (inner->data() < text.data() || inner->data() + inner->size() > text.data() + text.size()))
        abort();
    } else if (n % 3 == 2) {
      (void)t.ownText();
    }
  }
  return 0;
}
