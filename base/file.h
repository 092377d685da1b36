// Whole-file reading and small file-system helpers. Errors name the
// operation and the path: "open x.yaml: No such file or directory".
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

Result<std::string> readFile(const std::string& path);

// Writes all of `data` to `fd`, retrying short writes and EINTR. The error
// names `path`: "write x: No space left on device".
Status writeAll(int fd, std::string_view data, const std::string& path);

// True when `path` names an existing directory (following symbolic links).
bool isDirectory(const std::string& path);

}  // namespace base
