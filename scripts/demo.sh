#!/bin/sh
# Installs what is needed, builds quorvane, serves the demo feed on loopback
# and runs quorvane on it. Results land in demo/out/.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --demo
# A build tree of its own, without the tests (whose packages the demo does not
# install), so that scripts/test.sh's tree keeps them.
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF
cmake --build build-demo -j2 --target quorvane
root=$(pwd)
cd demo
rm -rf out && mkdir -p out/inbound
python3 -m http.server 8866 --bind 127.0.0.1 --directory . >out/http.log 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT INT TERM
for _ in 1 2 3 4 5 6 7 8 9 10; do
  python3 -c 'import socket; socket.create_connection(("127.0.0.1", 8866), 1)' 2>/dev/null && break
  sleep 0.3
done
status=0
"$root/build-demo/app/quorvane" config.yaml || status=$?
echo "quorvane exited with status $status"
echo "--- log (demo/out/quorvane.log)"; cat out/quorvane.log
echo "--- packets (demo/out/inbound)"; ls -l out/inbound
echo "--- digest (demo/out/digest.txt)"; cat out/digest.txt 2>/dev/null || echo "(none)"
echo "--- stored time (demo/out/demo.ts)"; cat out/demo.ts 2>/dev/null || echo "(none)"
