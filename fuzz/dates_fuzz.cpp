// The date readers on arbitrary bytes: no crash, no hang, and the readers
// agree with each other.
//   - a result has a fraction below one second and a day that exists;
//   - whatever tryTimeParse reads (it does not trim), the lenient reader
//     reads too, and whatever the timestamp form reads, tryTimeParse reads
//     (not always to the same instant: "+0005" is a zone abbreviation to
//     the six forms, which try letters first, and an offset to the others);
//   - a time the lenient reader gives, written in the timestamp form, reads
//     back to the same second (when its year has four digits and its offset
//     whole minutes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/dates/dates.h"
#include "base/time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto lenient = dates::parseDate(text);
  auto six = dates::tryTimeParse(text);
  auto stamp = dates::parseRfc1123Z(text);

  for (const auto* t : {&lenient, &six}) {
    if (!*t) continue;
    if ((*t)->nsec < 0 || (*t)->nsec > 999999999) std::abort();
  }
  if (six && !lenient) std::abort();
  if (stamp && !six) std::abort();
  if (lenient && lenient->offset % 60 == 0) {
    base::Civil c = lenient->civil();
    if (c.year >= 0 && c.year <= 9999) {
      auto back = dates::parseRfc1123Z(base::formatRfc1123Z(*lenient));
      if (!back || back->sec != lenient->sec) std::abort();
    }
  }
  return 0;
}
