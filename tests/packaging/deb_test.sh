#!/bin/sh
# Builds the Debian package with cpack from a built tree and checks it:
#  - lintian finds no error and no warning in it;
#  - its Depends line covers every shared library the binary links against
#    (found by dpkg-shlibdeps, not written by hand);
#  - it holds the binary, both manual pages, the example configuration, the
#    copyright file and changelog, and the system integration: the conffiles
#    /etc/quorvane/quorvane.yaml and /etc/logrotate.d/quorvane and the
#    systemd units;
#  - the binary is stripped and hardened (PIE, read-only relocations bound
#    at start, checked buffer functions);
#  - the binary it carries runs: without arguments it prints the banner and
#    the usage line and exits with status 1.
# As root, and when CI is set or QV_TEST_DPKG=1, it also installs the package
# with dpkg -i, checks the user quorvane, the configuration's owner and mode,
# the directories and the timer left disabled, runs the installed quorvane
# (usage, and --check of the installed configuration as the user quorvane),
# and purges the package again.
# Usage: deb_test.sh <build dir> <work dir>
set -eu
build=$1 work=$2
banner="Quorvane v0.3 by the quorvane developers"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs "$@" without arguments of its own; checks that it exits with status 1,
# prints nothing on standard output, and on standard error exactly the banner
# and the usage line with the program name $1 as invoked.
check_usage() {
  set +e
  "$1" >"$work/stdout" 2>"$work/stderr"
  rc=$?
  set -e
  [ "$rc" -eq 1 ] || fail "$1 without arguments exited with $rc, want 1"
  [ ! -s "$work/stdout" ] || fail "$1 wrote to standard output: $(cat "$work/stdout")"
  printf '%s\nUsage: %s <config.yaml>\n' "$banner" "$1" >"$work/want"
  cmp -s "$work/want" "$work/stderr" || fail "$1 printed:
$(cat "$work/stderr")
want:
$(cat "$work/want")"
}

for tool in cpack dpkg-deb dpkg-shlibdeps file readelf lintian; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done
[ -f "$build/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $build"

rm -rf "$work"
mkdir -p "$work"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack failed"
fi
set -- "$work"/out/quorvane_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single quorvane_*.deb: $*"
deb=$1
echo "built $(basename "$deb")"

# lintian: no error, no warning (informational tags are shown, not failed).
if ! lintian --fail-on error,warning -I --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
  fail "lintian reports errors or warnings"
fi
grep -v 'root privileges' "$work/lintian.log" || true
echo "lintian: no errors or warnings"

# Contents.
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
for f in ./usr/bin/quorvane ./usr/share/man/man1/quorvane.1.gz ./usr/share/man/man5/quorvane.yaml.5.gz \
    ./usr/share/doc/quorvane/example.yaml ./usr/share/doc/quorvane/copyright \
    ./usr/share/doc/quorvane/changelog.gz ./etc/quorvane/quorvane.yaml ./etc/logrotate.d/quorvane \
    ./lib/systemd/system/quorvane.service ./lib/systemd/system/quorvane.timer \
    ./usr/share/doc/quorvane/systemd/crashmail-toss.service; do
  grep -qx "$f" "$work/contents" || fail "$f is not in the package"
done
dpkg-deb -e "$deb" "$work/control"
printf '/etc/logrotate.d/quorvane\n/etc/quorvane/quorvane.yaml\n' >"$work/want"
cmp -s "$work/want" "$work/control/conffiles" || fail "conffiles: $(cat "$work/control/conffiles")"
dpkg-deb -f "$deb" Maintainer | grep -Eq '^[^<]*[^ <][^<]* <[^@> ]+@[^@> ]+\.[a-z]+>$' ||
  fail "Maintainer has no name and address: $(dpkg-deb -f "$deb" Maintainer)"

# Dependencies: each library the binary needs must be provided by a package
# named in Depends.
[ "$(dpkg-deb -f "$deb" Package)" = quorvane ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
dpkg-deb -x "$deb" "$work/root"
bin="$work/root/usr/bin/quorvane"
# The packaged service makes a run with a failed feed a failed service.
grep -qx 'ExecStart=/usr/bin/quorvane --fail-on-feed-errors /etc/quorvane/quorvane.yaml' \
  "$work/root/lib/systemd/system/quorvane.service" || fail "quorvane.service does not use --fail-on-feed-errors"
needed=$(LC_ALL=C readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "readelf found no NEEDED entries in $bin"
for lib in $needed; do
  # dpkg -S prints "pkg[:arch][, pkg...]: /path" per file matching the pattern.
  owners=$(dpkg -S "*/$lib" 2>/dev/null | awk -v suffix="/$lib" '
    { n = length(suffix); i = index($0, ": ") }
    i > 0 && substr($0, length($0) - n + 1) == suffix {
      k = split(substr($0, 1, i - 1), p, ", ")
      for (j = 1; j <= k; j++) { sub(/:.*/, "", p[j]); print p[j] }
    }' | sort -u)
  [ -n "$owners" ] || fail "no installed package owns $lib"
  found=""
  for p in $owners; do
    if printf '%s\n' "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//' | grep -qx "$p"; then
      found=$p
    fi
  done
  [ -n "$found" ] || fail "$lib (from $(echo $owners)) is not covered by Depends: $depends"
  echo "  $lib <- $found"
done

# Stripped and hardened.
file "$bin" | grep -q ', stripped' || fail "the binary is not stripped: $(file "$bin")"
LC_ALL=C readelf -h "$bin" | grep -q 'Type: *DYN' || fail "the binary is not position-independent"
LC_ALL=C readelf -lW "$bin" | grep -q GNU_RELRO || fail "the binary has no read-only relocations (relro)"
LC_ALL=C readelf -dW "$bin" | grep -q 'BIND_NOW' || fail "the binary is not linked with -z now"
LC_ALL=C readelf -sW --dyn-syms "$bin" | grep -q '__[a-z_]*_chk' || fail "the binary uses no checked functions (fortify)"
LC_ALL=C readelf -sW --dyn-syms "$bin" | grep -q '__stack_chk_fail' || fail "the binary has no stack protector"

# The packaged binary runs.
check_usage "$bin"

# Installation into the running system.
if [ "$(id -u)" -ne 0 ] || { [ -z "${CI:-}" ] && [ "${QV_TEST_DPKG:-}" != 1 ]; }; then
  echo "not installing with dpkg -i (needs root, and CI set or QV_TEST_DPKG=1)"
  exit 0
fi
if dpkg-query -W -f='${Status}' quorvane 2>/dev/null | grep -qx 'install ok installed'; then
  echo "a quorvane package is already installed on this system; leaving it alone"
  exit 77
fi

export DEBIAN_FRONTEND=noninteractive
# dpkg refuses at once while another dpkg or apt holds its lock: wait a while.
dpkg_retry() {
  tries=0
  while :; do
    if dpkg "$@" >"$work/dpkg.log" 2>&1; then return 0; fi
    if grep -q 'lock' "$work/dpkg.log" && [ "$tries" -lt 60 ]; then
      tries=$((tries + 1))
      sleep 2
      continue
    fi
    cat "$work/dpkg.log"
    return 1
  done
}
cleanup() {
  if dpkg-query -W quorvane >/dev/null 2>&1; then
    dpkg_retry --purge quorvane || echo "WARNING: could not purge the quorvane package"
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

dpkg_retry -i "$deb" || fail "dpkg -i $deb"
# The installation warns of nothing (adduser once warned of the home it could
# not reach).
! grep -qi "warning" "$work/dpkg.log" || fail "dpkg -i warned: $(cat "$work/dpkg.log")"
dpkg-query -W -f='${Status}' quorvane | grep -qx 'install ok installed' || fail "package not configured"
[ -x /usr/bin/quorvane ] || fail "/usr/bin/quorvane missing after dpkg -i"
# Started by name through PATH, as an operator does.
(cd "$work" && PATH=/usr/bin:/bin && export PATH && check_usage quorvane)
echo "installed package runs"

# The system user, the configuration only its group may read, its directories.
entry=$(getent passwd quorvane) || fail "no user quorvane"
uid=$(echo "$entry" | cut -d: -f3)
[ "$uid" -lt 1000 ] || fail "quorvane is not a system user: $entry"
getent group quorvane >/dev/null || fail "no group quorvane"
[ "$(stat -c '%a %U %G' /etc/quorvane/quorvane.yaml)" = "640 root quorvane" ] ||
  fail "/etc/quorvane/quorvane.yaml: $(stat -c '%a %U %G' /etc/quorvane/quorvane.yaml), want 640 root quorvane"
for d in /var/lib/quorvane /var/log/quorvane; do
  [ "$(stat -c '%U %G' "$d")" = "quorvane quorvane" ] || fail "$d: $(stat -c '%U %G' "$d")"
done
[ ! -e /etc/systemd/system/timers.target.wants/quorvane.timer ] || fail "the timer was enabled by the package"
# The example configuration is valid except for the tosser's inbound, which
# does not exist on a system without a tosser.
set +e
runuser -u quorvane -- quorvane --check /etc/quorvane/quorvane.yaml >"$work/check.out" 2>"$work/check.err"
rc=$?
set -e
if [ -d /var/spool/ftn/inbound ]; then
  [ "$rc" -le 1 ] || fail "quorvane --check exited with $rc"
else
  [ "$rc" -eq 1 ] || fail "quorvane --check of the example exited with $rc, want 1"
  grep -q 'inbound directory "/var/spool/ftn/inbound" does not exist or is not a directory' "$work/check.out" ||
    fail "quorvane --check: $(cat "$work/check.out")"
fi
grep -q 'Quorvane v0.3' "$work/check.err" || fail "quorvane --check did not read the configuration: $(cat "$work/check.err")"
echo "user, configuration and --check as the user quorvane as expected"

# The guide's path with the installed package, as the user quorvane: check,
# dry run, run, toss with the guide's crashmail text and the shipped toss unit,
# read the echo's base.
sysop=$(mktemp -d /tmp/qvsysopXXXXXX)
chmod 0755 "$sysop"
set +e
QV_SYSOP_GROUP=quorvane sh "$(dirname "$0")/sysop_path.sh" /usr/share/doc/quorvane/operators-guide.md \
  /usr/share/doc/quorvane/systemd/crashmail-toss.service "$sysop/site" runuser -u quorvane -- quorvane
rc=$?
set -e
rm -rf "$sysop"
[ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || fail "the operators' guide's path with the installed package"

dpkg_retry --purge quorvane || fail "dpkg --purge quorvane"
[ ! -e /usr/bin/quorvane ] || fail "/usr/bin/quorvane left after purge"
for f in /etc/quorvane/quorvane.yaml /etc/logrotate.d/quorvane /var/lib/quorvane /var/log/quorvane; do
  [ ! -e "$f" ] || fail "$f left after purge"
done
! dpkg-statoverride --list /etc/quorvane/quorvane.yaml >/dev/null || fail "statoverride left after purge"
trap - EXIT
echo "package installed, run and purged"
