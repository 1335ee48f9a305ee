#!/usr/bin/env bash
# Creates the build's private Wine prefix once (the marker names the prefix layout in use).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wine-env.sh" ""
if [ ! -f "$WINEPREFIX/.kvt-ready-2" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  "$KVT_WINE" wineboot -i >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-prefix: wineboot failed" >&2; exit 1; }
  # Windows live on one virtual desktop the size of the test display: without a window manager Wine
  # otherwise spends seconds on every window it hides.
  "$KVT_WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  "$KVT_WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
  touch "$WINEPREFIX/.kvt-ready-2"
fi
