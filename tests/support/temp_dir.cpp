/*
 * Creates the per-test /tmp directory, writes files into it and deletes the whole tree on
 * destruction.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace qvtest {

TempDir::TempDir() {
  char tmpl[] = "/tmp/qvtXXXXXX";
  if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // chmod lets rm descend into the parts a test locked.
  const std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  [[maybe_unused]] const int rc = std::system(cmd.c_str());
}

std::string TempDir::write(const std::string& name, const std::string& body) const {
  std::string p = *this / name;
  std::ofstream(p, std::ios::binary) << body;
  return p;
}

}  // namespace qvtest
