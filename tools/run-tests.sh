#!/usr/bin/env bash
# Runs every test of the x86_64 build under Wine, with a private prefix, a persistent wineserver
# and a virtual display; stops what it started and exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wine-env.sh" ""
build=$KVT_BUILD_ROOT/x86_64

"$root/tools/wine-prefix.sh" || exit 1

started_xvfb=
cleanup() {
  [ -n "$started_xvfb" ] && kill "$started_xvfb" 2>/dev/null
  /usr/lib/wine/wineserver -k 2>/dev/null
  true
}
trap cleanup EXIT

# A free display for the tests that show windows.
for n in $(seq 90 140); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
    Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    started_xvfb=$!
    export DISPLAY=:$n
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    break
  fi
done

/usr/lib/wine/wineserver -p
jobs=$(nproc)
if [ $# -gt 0 ]; then
  ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
  exit
fi
# The programs that type, click and drag through the system's input queue go first, one at a time, on a
# desktop where no other program has opened (or left) a window that could take the focus from them.
interactive='^(ui_forms_tests|ui_html_tests|ui_controls_tests|qvxchart_tests|startup_forms_tests|dialogs_tests|retry_forms_tests)$'
status=0
ctest --test-dir "$build" --output-on-failure -j 1 -R "$interactive" || status=1
ctest --test-dir "$build" --output-on-failure -j "$jobs" -E "$interactive" || status=1
exit $status
