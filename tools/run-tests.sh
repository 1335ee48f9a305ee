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
if [ $# -gt 0 ]; then
  ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
  exit
fi
# The programs that type, click and drag through the system's input queue, or look at which window has the
# focus or where the mouse is, go first, one at a time, on a desktop where no other program has opened (or
# left) a window that could take the focus from them or report the mouse somewhere else. The IIS 7 wrapper's
# program runs with them: beside the parallel programs its wrapper twice could not start the stand-in
# command-line tool (in 8 full runs; never in 47 runs alone at full processor load), a fault not diagnosed yet.
interactive='^(ui_forms_tests|ui_html_tests|ui_controls_tests|qvxchart_tests|startup_forms_tests|dialogs_tests|retry_forms_tests|ui_tray_tests|ui_lists_tests|iiswrapper_tests)$'
status=0
ctest --test-dir "$build" --output-on-failure -j 1 -R "$interactive" || status=1
ctest --test-dir "$build" --output-on-failure -j "$jobs" -E "$interactive" || status=1
exit $status
