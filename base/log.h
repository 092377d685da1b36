// The process-wide log.
//
// Each call writes one entry: the local date and time ("2024/03/01 07:05:09 ")
// then the message, and a line feed unless the message ends with one. An entry
// is written whole with one write under one lock, so entries of different
// threads never interleave. Output goes to standard error until setLogFd()
// points it elsewhere.
#pragma once

#include <fmt/format.h>

#include <string_view>

namespace base {

void logLine(std::string_view message);

template <typename... Args>
void logf(fmt::format_string<Args...> f, Args&&... args) {
  logLine(fmt::format(f, std::forward<Args>(args)...));
}

// Logs the message, then ends the process at once with exit status 1.
[[noreturn]] void fatal(std::string_view message);

template <typename... Args>
[[noreturn]] void fatalf(fmt::format_string<Args...> f, Args&&... args) {
  fatal(fmt::format(f, std::forward<Args>(args)...));
}

// Sends every later entry to `fd` (not owned).
void setLogFd(int fd);

}  // namespace base
