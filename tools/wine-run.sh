#!/bin/sh
# Runs one Windows test program under wine64. Its output goes through a file, not straight to the
# caller's pipe: Wine's own helper processes inherit the pipe and would keep ctest waiting for them.
# Without address randomization (setarch -R, inherited by every process the program starts): this
# system's wine64 comes without its preloader, so it reserves the fixed addresses Windows programs need
# only after the kernel has put the process's heap at a random place in a 1 GB range; about one start in
# several thousand found its heap over the shared user data page (0x7ffe0000), and that process ended
# at once, silently (its parent's CreateProcess then failed with error 1359).
log=$(mktemp)
setarch "$(uname -m)" -R /usr/lib/wine/wine64 "$@" >"$log" 2>&1 </dev/null
rc=$?
cat "$log"
rm -f "$log"
exit $rc
