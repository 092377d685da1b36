#!/bin/sh
# Installs every Debian package needed to build, test, benchmark and fuzz quorvane.
# Idempotent; safe to run repeatedly. Needs root (or sudo).
set -eu
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
PKGS="build-essential cmake ninja-build pkg-config git ca-certificates
  libcurl4-openssl-dev libyaml-cpp-dev libre2-dev nlohmann-json3-dev
  libmodest-dev libgumbo-dev libicu-dev zlib1g-dev libhowardhinnant-date-dev tzdata
  libfmt-dev libgtest-dev libgmock-dev googletest libcpp-httplib-dev libssl-dev
  libbenchmark-dev hyperfine clang libclang-rt-14-dev python3 python3-webencodings
  crashmail jamnntpd groff-base mandoc time procps dpkg-dev file lintian adduser"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update
  # shellcheck disable=SC2086
  $SUDO apt-get install -y --no-install-recommends $missing
fi
