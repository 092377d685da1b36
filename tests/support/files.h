// Files in tests: a fresh directory under /tmp for one test, removed with
// its contents when the test ends (also the parts the test made unreadable
// or unwritable); reading and listing files.
#pragma once

#include <string>
#include <vector>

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

// The whole file; empty when it cannot be read.
std::string readAll(const std::string& path);
bool exists(const std::string& path);
// The names in directory `dir` (not "." and ".."), sorted; none when it cannot be read.
std::vector<std::string> listDir(const std::string& dir);

}  // namespace qvtest
