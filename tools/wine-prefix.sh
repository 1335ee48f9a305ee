#!/usr/bin/env bash
# Creates the build's private Wine prefix once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wine-env.sh" ""
if [ ! -f "$WINEPREFIX/.kvt-ready" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  "$KVT_WINE" wineboot -i >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-prefix: wineboot failed" >&2; exit 1; }
  touch "$WINEPREFIX/.kvt-ready"
fi
