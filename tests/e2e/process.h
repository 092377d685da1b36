// Running the built program in tests: arguments, working directory and extra
// environment in; exit status and both output streams out.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"

namespace qvtest {

struct RunResult {
  int status = -1;  // exit status, or 128+signal
  std::string out;
  std::string err;
};

RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd = "",
                     const std::vector<std::pair<std::string, std::string>>& env = {});


}  // namespace qvtest
