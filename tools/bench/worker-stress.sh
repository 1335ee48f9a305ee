#!/usr/bin/env bash
# Worker-base stress benchmark: the stress test program at a larger scale (default 10: 5,000 workers in a
# row and 1,000 at once, in normal and silent runs), timed. Prints the seconds each run took.
# Usage: tools/bench/worker-stress.sh [scale]   (needs the x86_64 build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/wine-env.sh" ""
scale=${1:-10}
program=$KVT_BUILD_ROOT/x86_64/tests/worker_stress_tests.exe
[ -f "$program" ] || { echo "build x86_64 first (make x86_64)" >&2; exit 1; }
"$root/tools/wine-prefix.sh" >/dev/null

xvfb=
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; /usr/lib/wine/wineserver -k 2>/dev/null; true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  . "$root/tools/xvfb.sh"
  kvt_start_xvfb
  xvfb=$KVT_XVFB_PID
fi
/usr/lib/wine/wineserver -p
# Wine's helper processes inherit the output; a pipe would stay open after the program ended.
log=$(mktemp)
start=$(date +%s)
status=0
KVT_WORKER_STRESS_SCALE=$scale "$KVT_WINE" "$program" >"$log" 2>&1 || status=$?
grep -aE '^\[ +(OK|FAILED) +\]' "$log" || true
echo "exit code $status, $(( $(date +%s) - start )) s in all"
rm -f "$log"
exit $status
