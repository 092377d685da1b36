// A fresh directory under /tmp for one test, removed with its contents when
// the test ends (also the parts the test made unreadable or unwritable).
#pragma once

#include <string>

namespace qvtest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes `body` to the file `name` in the directory; returns its path.
  std::string write(const std::string& name, const std::string& body) const;

 private:
  std::string path_;
};

}  // namespace qvtest
