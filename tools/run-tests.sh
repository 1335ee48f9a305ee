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

# A display of its own for the tests that show windows.
. "$root/tools/xvfb.sh"
kvt_start_xvfb || exit 1
started_xvfb=$KVT_XVFB_PID

/usr/lib/wine/wineserver -p
jobs=$(nproc)
# Every Wine process of the run without address randomization, those the script-driven tests start too:
# see tools/wine-run.sh.
run_ctest() { setarch "$(uname -m)" -R ctest --test-dir "$build" --output-on-failure "$@"; }
if [ $# -gt 0 ]; then
  run_ctest -j "$jobs" "$@"
  exit
fi
# The programs that type, click and drag through the system's input queue, or look at which window has the
# focus or where the mouse is, go first, one at a time, on a desktop where no other program has opened (or
# left) a window that could take the focus from them or report the mouse somewhere else.
interactive='^(ui_forms_tests|ui_html_tests|ui_controls_tests|qvxchart_tests|startup_forms_tests|dialogs_tests|retry_forms_tests|ui_tray_tests|ui_lists_tests)$'
status=0
run_ctest -j 1 -R "$interactive" || status=1
run_ctest -j "$jobs" -E "$interactive" || status=1
exit $status
