/*
 * Makes a private directory under /tmp for each test and removes it on destruction, plus helpers
 * that read, probe and list files and report failure only as an empty or false result.
 */
#include "tests/support/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qvtest {

TempDir::TempDir() {
  char tmpl[] = "/tmp/qvtXXXXXX";
  if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // chmod runs first so rm -rf can enter the parts a test made unreadable or unwritable; failures
  // are ignored because a destructor cannot report them.
  const std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  [[maybe_unused]] const int rc = std::system(cmd.c_str());
}

std::string TempDir::write(const std::string& name, const std::string& body) const {
  std::string p = *this / name;
  std::ofstream(p, std::ios::binary) << body;
  return p;
}

std::string readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  // readdir gives names in no set order, so they are sorted to keep results stable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qvtest
