#!/bin/sh
# Installs the Debian 12 packages quorvane needs. Idempotent; safe to run
# repeatedly. Needs root (or sudo).
#
#   scripts/install-deps.sh            what building the program and its Debian
#                                      package needs (cmake, the compiler, the
#                                      libraries, dpkg-dev)
#   scripts/install-deps.sh --tests    that, and what the test suite needs
#                                      (scripts/test.sh: GoogleTest, cpp-httplib,
#                                      crashmail, clang for the fuzzers, the man
#                                      page and package checkers, python3 for a
#                                      loopback feed server)
#   scripts/install-deps.sh --demo     that, and what scripts/demo.sh needs
#   scripts/install-deps.sh --bench    that, and what the benchmarks need
#   scripts/install-deps.sh --generate that, and what the table generators in
#                                      scripts/gen_*.py need
# Several of the options may be given together.
set -eu
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# Building the program (libssl-dev: the seen file's SHA-256; tzdata: the zone
# rules it reads at run time; ca-certificates: the TLS roots of its fetches)
# and its package (dpkg-dev and file: cpack's dependency detection).
PKGS="build-essential cmake ninja-build pkg-config ca-certificates
  libcurl4-openssl-dev libyaml-cpp-dev libre2-dev nlohmann-json3-dev
  libmodest-dev libicu-dev zlib1g-dev libhowardhinnant-date-dev tzdata
  libfmt-dev libssl-dev dpkg-dev file"
for opt in "$@"; do
  case $opt in
    --tests) PKGS="$PKGS libgtest-dev libgmock-dev googletest libcpp-httplib-dev
      crashmail clang libclang-rt-14-dev groff-base mandoc lintian adduser python3" ;;
    --demo) PKGS="$PKGS python3" ;;
    --bench) PKGS="$PKGS libbenchmark-dev python3 time" ;;
    --generate) PKGS="$PKGS python3 python3-webencodings" ;;
    *) echo "usage: $0 [--tests] [--demo] [--bench] [--generate]" >&2; exit 2 ;;
  esac
done

missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update
  # shellcheck disable=SC2086
  $SUDO apt-get install -y --no-install-recommends $missing
fi
