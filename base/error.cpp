/*
 * Builds the error for a failed system call and keeps its errno so that callers can test it.
 */
#include "base/error.h"

#include <cstring>
#include <string>

namespace base {

Error sysError(std::string_view op, std::string_view path, int err) {
  std::string msg;
  msg.append(op).append(" ").append(path).append(": ").append(std::strerror(err));
  return Error(std::move(msg), err);
}

}  // namespace base
