/*
 * Runs a program in a forked child with stdin on /dev/null and stdout and stderr in temporary
 * files, waits for it, then reads both files back and removes them. The child exits 126 when chdir
 * fails and 127 when execv fails.
 */
#include "process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qvtest {

namespace {
std::string slurpFd(int fd) {
  std::string s;
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}
}  // namespace

RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                     const std::vector<std::pair<std::string, std::string>>& env) {
  // Output goes to temporary files, so that a chatty child never blocks on a pipe.
  char outName[] = "/tmp/qvoutXXXXXX";
  char errName[] = "/tmp/qverrXXXXXX";
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  pid_t pid = fork();
  if (pid == 0) {
    // The child's descriptors share their file offsets with the parent's, so the parent seeks back
    // to the start before reading.
    dup2(outFd, 1);
    dup2(errFd, 2);
    int nullFd = open("/dev/null", O_RDONLY);
    dup2(nullFd, 0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // Set only in the child, replacing any inherited value.
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  RunResult r;
  int st = 0;
  waitpid(pid, &st, 0);
  // A signal maps above 128: SIGKILL, which is 9, gives 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  lseek(outFd, 0, SEEK_SET);
  lseek(errFd, 0, SEEK_SET);
  r.out = slurpFd(outFd);
  r.err = slurpFd(errFd);
  close(outFd);
  close(errFd);
  unlink(outName);
  unlink(errName);
  return r;
}

}  // namespace qvtest
