// Small helpers for the FTN library tests: a private scratch directory that
// is removed afterwards (the shared temporary directory), and whole-file
// reading and listing.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file.h"
#include "tests/support/crashmail.h"
#include "tests/support/files.h"

namespace ftntest {

using ScratchDir = qvtest::TempDir;

using qvtest::listDir;

inline std::string slurp(const std::string& path) { return base::readFile(path).value_or(std::string("<missing>")); }

inline bool writeFile(const std::string& path, const std::string& body) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
  ::close(fd);
  return ok;
}

// Bytes from a text of hexadecimal pairs separated by blanks: "C8 01 FF".
inline std::string hexBytes(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    i += 2;
  }
  return out;
}

}  // namespace ftntest
