// The character-set converters on arbitrary bytes. CP866: one output byte
// per character (each invalid byte counting as one), the same result whole
// and in small output chunks under a character limit, and agreement with a
// plain per-character reference. Every set, with and without
// transliteration: chunked conversion of the transliterated text under a
// byte budget gives a prefix of the whole conversion within the budget; UTF-8 output is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "ftn/charset.h"
#include "ftn/cp866.h"
#include "ftn/transliterate.h"

namespace {

std::string reference(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    base::utf8::Rune r = base::utf8::decode(s, i);
    i += static_cast<std::size_t>(r.len);
    out.push_back(r.cp == base::utf8::kInvalid ? ftn::kCp866Substitute : ftn::cp866Byte(r.cp));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t cap = 1 + data[0] % 40;
  std::size_t limit = data[1];
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  std::string whole = ftn::toCp866(text);
  if (whole.size() != base::utf8::count(text)) std::abort();
  if (whole != reference(text)) std::abort();

  std::string got;
  std::string_view rest = text;
  std::size_t chars = limit;
  std::string buf(cap, '\0');
  while (!rest.empty() && chars > 0) {
    std::size_t w = ftn::encodeCp866(rest, chars, buf.data(), cap);
    if (w == 0) std::abort();
    got.append(buf, 0, w);
  }
  if (got != whole.substr(0, limit)) std::abort();

  const ftn::Encoding e{static_cast<ftn::Charmap>(data[0] % 7), (data[1] & 1) != 0,
                        (data[1] & 2) != 0 ? ftn::SoftCr::LatinH : ftn::SoftCr::Keep};
  const std::string all = ftn::encodeAll(e, text);
  if (e.map == ftn::Charmap::UTF8 && !base::utf8::valid(all)) std::abort();
  // The soft carriage return is gone where a look-alike stands in for it.
  const bool lookAlike =
      e.map == ftn::Charmap::CP866 || e.map == ftn::Charmap::CP437 || e.map == ftn::Charmap::CP850;
  if (e.softCr == ftn::SoftCr::LatinH && lookAlike && all.find('\x8D') != std::string::npos) std::abort();
  // encodeText converts as it is: chunks of the transliterated text make
  // a prefix of the whole conversion.
  std::string scratch;
  std::string part;
  rest = ftn::transliterate(e, text, scratch);
  std::size_t budget = limit;
  std::string room(16 + cap, '\0');  // a character takes at most 16 bytes
  while (!rest.empty() && budget > 0) {
    std::size_t w = ftn::encodeText(e, rest, budget, room.data(), room.size());
    if (w == 0 && budget > 0) std::abort();
    part.append(room, 0, w);
  }
  if (part.size() > limit || all.compare(0, part.size(), part) != 0) std::abort();
  return 0;
}
