// A directory that behaves like a nearly full disk, for tests that run the
// built program.
//
//   auto disk = qvtest::DiskLimit::Create(qvtest::DiskMode::kTmpfs, dir / "full");
//   if (!disk) GTEST_SKIP() << disk.error().message();
//   (*disk)->setFree(0);
//   runProgram(QV_BINARY, {"c.yaml"}, dir.path(), (*disk)->env());
//   (*disk)->lift();   // room again for the next run
//
// Two ways to get there:
//  - kTmpfs: a small tmpfs is mounted on the directory (needs root and the
//    right to mount; Create fails with the reason otherwise). setFree() fills
//    it with a filler file up to the wanted free space, in whole pages of
//    4096 bytes (rounded down); env() is empty. The destructor unmounts it.
//  - kPreload: the directory stays on its own file system and the program is
//    run with the enospc_shim preload library (env() gives the variables),
//    which makes write(2) into files under it fail with ENOSPC once
//    setFree()'s byte budget is spent. Works for any user; covers only the
//    program's write(2) calls.
// Use free sizes that are multiples of 4096 so both ways behave alike: writes
// into the directory succeed until that much more has been written there,
// the write that crosses it is short, and the next fails with ENOSPC.
//
// Not thread-safe; one test owns one. Destroy it before the directory above.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace qvtest {

enum class DiskMode { kTmpfs, kPreload };

const char* diskModeName(DiskMode m);

class DiskLimit {
 public:
  // Makes `dir` (created when missing) the limited directory. Starts with
  // plenty of room (no limit) until setFree().
  static base::Result<std::unique_ptr<DiskLimit>> Create(DiskMode mode, const std::string& dir);
  ~DiskLimit();
  DiskLimit(const DiskLimit&) = delete;
  DiskLimit& operator=(const DiskLimit&) = delete;

  DiskMode mode() const { return mode_; }
  const std::string& dir() const { return dir_; }

  // From now on only `bytes` more can be written into the directory.
  base::Status setFree(std::size_t bytes);
  // Room again: the filler goes and the tmpfs grows; the preload is dropped.
  base::Status lift();
  // The environment to run the program under test with.
  std::vector<std::pair<std::string, std::string>> env() const;

 private:
  DiskLimit(DiskMode mode, std::string dir) : mode_(mode), dir_(std::move(dir)) {}
  base::Status remount(std::size_t sizeBytes);

  DiskMode mode_;
  std::string dir_;  // absolute
  bool mounted_ = false;
  bool limited_ = false;
  std::size_t budget_ = 0;
};

}  // namespace qvtest
