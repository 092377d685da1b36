// Whole-file reading and small file-system helpers. Errors name the
// operation and the path: "open x.yaml: No such file or directory".
#pragma once

#include <string>

#include "base/result.h"

namespace base {

Result<std::string> readFile(const std::string& path);

// True when `path` names an existing directory (following symbolic links).
bool isDirectory(const std::string& path);

}  // namespace base
