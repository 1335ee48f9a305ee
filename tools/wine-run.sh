#!/bin/sh
# Runs one Windows test program under wine64. Its output goes through a file, not straight to the
# caller's pipe: Wine's own helper processes inherit the pipe and would keep ctest waiting for them.
log=$(mktemp)
/usr/lib/wine/wine64 "$@" >"$log" 2>&1 </dev/null
rc=$?
cat "$log"
rm -f "$log"
exit $rc
