// Running the built program in tests: arguments, working directory and extra
// environment in; exit status and both output streams out.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qvtest {

struct RunResult {
  int status = -1;  // exit status, or 128+signal
  std::string out;
  std::string err;
};

RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd = "",
                     const std::vector<std::pair<std::string, std::string>>& env = {});

// A fresh directory under /tmp, removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const std::string& body) const;

 private:
  std::string path_;
};

std::string readAll(const std::string& path);
bool exists(const std::string& path);
std::vector<std::string> listDir(const std::string& dir);  // sorted names

}  // namespace qvtest
