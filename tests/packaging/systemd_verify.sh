#!/bin/sh
# Checks the example systemd units with systemd-analyze verify: unknown keys,
# bad values and a missing executable all fail. The units are copied with
# ExecStart= pointing at the freshly built binary, and with the manual pages
# on MANPATH, since verify also checks Documentation=man: references.
# Usage: systemd_verify.sh <quorvane binary> <docs dir> <work dir>
# Exits 77 (skipped) where systemd-analyze is not installed.
set -eu
bin=$1 docs=$2 work=$3
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze not installed; skipping"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/units" "$work/man/man1" "$work/man/man5"
cp "$docs/quorvane.1" "$work/man/man1/"
cp "$docs/quorvane.yaml.5" "$work/man/man5/"
sed "s#^ExecStart=/usr/bin/quorvane #ExecStart=$bin #" "$docs/systemd/quorvane.service" \
  >"$work/units/quorvane.service"
cp "$docs/systemd/quorvane.timer" "$work/units/"
grep -q "^ExecStart=$bin --fail-on-feed-errors " "$work/units/quorvane.service" || {
  echo "ExecStart= of quorvane.service does not start /usr/bin/quorvane --fail-on-feed-errors"; exit 1; }
units="./quorvane.service ./quorvane.timer"
# The toss unit starts /usr/bin/crashmail, which must exist here.
if [ -x /usr/bin/crashmail ]; then
  cp "$docs/systemd/crashmail-toss.service" "$work/units/"
  units="$units ./crashmail-toss.service"
else
  echo "crashmail missing: crashmail-toss.service not verified"
fi
cd "$work/units"
if ! out=$(MANPATH="$work/man" SYSTEMD_LOG_COLOR=0 systemd-analyze verify \
    $units 2>&1) || [ -n "$out" ]; then
  printf 'systemd-analyze verify:\n%s\n' "$out"
  exit 1
fi
echo "units verified"
