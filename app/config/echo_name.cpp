/*
 * Checks an echo area name byte by byte and words the first fault found, then builds the hint line
 * that quotes the name and the fault. Bytes are checked before length, so a 70-byte name with a
 * blank at column 6 reports the blank, not the length.
 */
#include "app/config/echo_name.h"

#include <fmt/format.h>

#include "base/quote.h"

namespace app {

std::string echoNameFault(std::string_view echo) {
  for (std::size_t i = 0; i < echo.size(); ++i) {
    const auto c = static_cast<unsigned char>(echo[i]);
    if (c == ' ') return fmt::format("a blank at column {}", i + 1);
    if (c < 32 || c == 127) return fmt::format("a control character ({:02X}) at column {}", c, i + 1);
    if (c > 127) return fmt::format("the byte {:02X} (not ASCII) at column {}", c, i + 1);
  }
  // The length is checked only after every byte has passed: a 61-byte name gives "61 bytes, 1 more
  // than 60".
  if (echo.size() > kMaxEchoNameBytes)
    return fmt::format("{} bytes, {} more than {}", echo.size(), echo.size() - kMaxEchoNameBytes, kMaxEchoNameBytes);
  return {};
}

std::string echoNameHint(std::string_view feedName, std::string_view echo, std::string_view fault) {
  return fmt::format("[{}] Hint: the echo {} has {}; an echo name is at most {} printable ASCII characters without "
                     "blanks (NEWS.LINUX, RU.FIDONET)",
                     feedName, base::quote(echo), fault, kMaxEchoNameBytes);
}

}  // namespace app
