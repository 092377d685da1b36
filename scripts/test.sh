#!/bin/sh
# Installs what the build needs, builds quorvane and runs every test:
#   1. the suite under AddressSanitizer + UndefinedBehaviorSanitizer
#      (without the tests labelled "slow" or "packaging");
#   2. the concurrent tests under ThreadSanitizer, in a clang build of the
#      whole tree (so that clang's thread-safety errors cover every file);
#   3. every libFuzzer target for a fixed time from its seed corpus;
#   4. the whole suite on a normal (RelWithDebInfo) build, last, so that the
#      output ends with its summary.
# QV_QUICK=1 runs only step 4; QV_FUZZ_SECONDS sets the time per fuzz target.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests

jobs=2
fuzz_seconds=${QV_FUZZ_SECONDS:-20}

if [ "${QV_QUICK:-0}" != 1 ]; then
  echo "=== AddressSanitizer + UndefinedBehaviorSanitizer"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=address,undefined
  cmake --build build-asan -j$jobs
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan -j$jobs --output-on-failure -LE 'slow|packaging'

  # Built with clang, so that its thread-safety analysis (errors on, see
  # CMakeLists.txt) checks every file of the tree, benchmarks included. Every
  # target is built, so that no test labelled concurrent can drop out; one
  # whose program is missing fails the stage, as does finding no such test.
  echo "=== ThreadSanitizer (concurrent tests), clang with thread-safety errors"
  CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=thread -DQV_BENCH=ON
  cmake --build build-tsan -j$jobs
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/tests/tsan.supp \
    ctest --test-dir build-tsan -j$jobs --output-on-failure --no-tests=error -L concurrent

  echo "=== fuzz targets, ${fuzz_seconds}s each"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON
  cmake --build build-fuzz -j$jobs
  scripts/run-fuzzers.sh build-fuzz "$fuzz_seconds"
fi

echo "=== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j$jobs
ctest --test-dir build -j$jobs --output-on-failure
