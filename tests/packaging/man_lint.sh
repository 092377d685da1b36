#!/bin/sh
# Renders each manual page given with groff and checks it with mandoc; any
# warning fails the test.
# Usage: man_lint.sh <page>...
set -u
status=0
for page in "$@"; do
  out=$(groff -man -ww -z "$page" 2>&1)
  if [ $? -ne 0 ] || [ -n "$out" ]; then
    printf 'groff warnings for %s:\n%s\n' "$page" "$out"
    status=1
  fi
  if command -v mandoc >/dev/null 2>&1; then
    out=$(mandoc -T lint -W all "$page" 2>&1)
    if [ $? -ne 0 ] || [ -n "$out" ]; then
      printf 'mandoc lint for %s:\n%s\n' "$page" "$out"
      status=1
    fi
  fi
  # The page must also render to text through man's own pipeline, when there.
  if command -v man >/dev/null 2>&1; then
    out=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null)
    if [ -n "$out" ]; then
      printf 'man -l %s:\n%s\n' "$page" "$out"
      status=1
    fi
  fi
done
exit $status
