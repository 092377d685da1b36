// Error values.
//
// An Error carries a message and, optionally, the error it wraps (its cause).
// The message of a wrapping error already contains the cause's message (the
// caller formats it in), the cause is kept so that callers can test what went
// wrong underneath. An Error may also carry the errno of a failed system call.
// Errors are cheap to copy (the cause chain is shared and immutable).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace base {

class Error {
 public:
  explicit Error(std::string message, int sysErrno = 0)
      : msg_(std::move(message)), errno_(sysErrno) {}

  // An error whose message is `message` and whose cause is `cause`.
  static Error wrap(std::string message, Error cause) {
    Error e(std::move(message), cause.errno_);
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    return e;
  }

  const std::string& message() const { return msg_; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return cause_.get(); }
  // errno of the innermost system call failure, or 0.
  int sysErrno() const { return errno_; }

  // True when this error or any error it wraps has exactly this message.
  bool has(std::string_view message) const {
    for (const Error* e = this; e; e = e->cause())
      if (e->msg_ == message) return true;
    return false;
  }

 private:
  std::string msg_;
  int errno_ = 0;
  std::shared_ptr<const Error> cause_;
};

// The error for a failed system call: "<op> <path>: <strerror(err)>".
Error sysError(std::string_view op, std::string_view path, int err);

}  // namespace base
