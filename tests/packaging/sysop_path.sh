#!/bin/sh
# The sysop's path through the operators' guide, as far as a container
# allows: configure quorvane for a feed served on loopback, check, dry run,
# run, toss with the guide's crashmail configuration and its toss unit's
# command, and read the message in the echo's JAM base.
# Usage: sysop_path.sh <guide> <toss unit> <work dir> <quorvane command...>
#   e.g. sysop_path.sh /usr/share/doc/quorvane/operators-guide.md \
#          /usr/share/doc/quorvane/systemd/crashmail-toss.service /tmp/w \
#          runuser -u quorvane -- quorvane
# The work dir is made anew (0755); the quorvane command's user must be able
# to reach it. The inbound and the state directory are writable by all, or
# by the group QV_SYSOP_GROUP when it is set. Exits 77 where python3 or crashmail is
# missing.
set -eu
guide=$1 unit=$2 site=$3
shift 3
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in python3 crashmail; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed; skipping"; exit 77; }
done

rm -rf "$site"
mkdir -m 0755 "$site"
mkdir -p "$site/feed" "$site/state"
cat >"$site/feed/news.xml" <<'FEED'
<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0"><channel><title>News</title>
<item><title>Hello, echo</title><link>http://example.org/1</link><guid>g1</guid>
<pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate><description>&lt;p&gt;The first item costs 5 €.&lt;/p&gt;</description></item>
</channel></rss>
FEED
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site/feed" >"$site/http.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.3
done

# crashmail, configured with the guide's text, its system paths moved here.
awk '/^<!-- crashmail.prefs -->$/ { on = 1; next } on && /^```$/ { if (++fence == 2) exit; next } on' "$guide" |
  sed "s#/var/spool/ftn#$site/ftn#g; s#/var/lib/crashmail#$site/crashmail#g; s#/var/log/crashmail#$site/crashmail#g" \
  >"$site/crashmail.prefs"
grep -q '^NODE 2:5020/1234.99 ' "$site/crashmail.prefs" || fail "no crashmail configuration in $guide"
mkdir -p "$site/crashmail" "$site/ftn/outbound" "$site/ftn/tmp" "$site/ftn/msg" "$site/ftn/inbound"
chmod 0777 "$site/ftn/inbound" "$site/state"
if [ -n "${QV_SYSOP_GROUP:-}" ]; then
  chgrp "$QV_SYSOP_GROUP" "$site/ftn/inbound" "$site/state"
  chmod 2775 "$site/ftn/inbound" "$site/state"
fi

# quorvane, configured as the guide's section 2 to 5 say.
cat >"$site/quorvane.yaml" <<CFG
from_addr: 2:5020/1234.99
to_addr: 2:5020/1234
pkt_password: secret
inbound_dir: $site/ftn/inbound
transliterate: true
run_summary: true
feeds:
  - url: http://127.0.0.1:$port/news.xml
    timestamp_file: $site/state/news.ts
    echo: QV.NEWS
CFG
chmod 0644 "$site/quorvane.yaml"

"$@" --check "$site/quorvane.yaml" >"$site/check.out" 2>"$site/check.err" ||
  fail "--check: $(cat "$site/check.out" "$site/check.err")"
grep -qx 'configuration ok: a run could proceed' "$site/check.out" || fail "--check: $(cat "$site/check.out")"
"$@" --dry-run "$site/quorvane.yaml" >"$site/dry.out" 2>"$site/dry.err" || fail "--dry-run: $(cat "$site/dry.err")"
grep -q '^\[http://127.0.0.1:[0-9]*/news.xml\] The first item costs 5 EUR\.$' "$site/dry.out" ||
  fail "--dry-run did not show the message as tossed: $(cat "$site/dry.out")"
grep -q '\] would post 1 item$' "$site/dry.err" || fail "--dry-run: $(cat "$site/dry.err")"
[ -z "$(ls "$site/ftn/inbound")" ] || fail "--dry-run wrote into the inbound"
"$@" --fail-on-feed-errors "$site/quorvane.yaml" 2>"$site/run.err" || fail "run: $(cat "$site/run.err")"
grep -q 'Run summary: 1 feed run, 1 item posted, 0 failed; 0 skipped$' "$site/run.err" ||
  fail "run: $(cat "$site/run.err")"
set -- "$site"/ftn/inbound/*.pkt
[ $# -eq 1 ] && [ -f "$1" ] || fail "the run left no single packet: $(ls "$site/ftn/inbound")"

# The toss, with the command of the shipped toss unit.
toss=$(sed -n 's/^ExecStart=//p' "$unit")
[ -n "$toss" ] || fail "no ExecStart= in $unit"
case $toss in *" /etc/crashmail/crashmail.prefs "*) ;; *) fail "the toss unit does not use /etc/crashmail/crashmail.prefs: $toss" ;; esac
# shellcheck disable=SC2086
(cd "$site" && set -- $toss && "$1" "$2" "$site/crashmail.prefs" "$4") >"$site/toss.out" 2>&1 ||
  fail "toss: $(cat "$site/toss.out")"
[ -z "$(ls "$site/ftn/inbound")" ] || fail "the toss left files in the inbound: $(ls "$site/ftn/inbound"; cat "$site/toss.out")"

# Read: the echo's base holds the message, with its subject and text.
base=$(sed -n 's/^AREA "QV.NEWS" .* JAM "\(.*\)".*/\1/p' "$site/crashmail.prefs")
[ -n "$base" ] || fail "crashmail added no area QV.NEWS: $(cat "$site/toss.out")"
grep -q 'Hello, echo' "$base.jhr" || fail "the subject is not in $base.jhr"
grep -q 'The first item costs 5 EUR' "$base.jdt" || fail "the text is not in $base.jdt"
echo "sysop's path: check, dry run, run, toss and read as the guide says"
