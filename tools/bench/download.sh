#!/usr/bin/env bash
# Download benchmark: a file of SIZE MB (default 200) served over loopback by the tests' own HTTP server,
# fetched through both roads of the engine's download and by the host's curl; prints MB/s and the ratios.
# Usage: tools/bench/download.sh [SIZE_MB] [ROUNDS]   (needs the x86_64 build: make x86_64)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/wine-env.sh" ""
bench=$KVT_BUILD_ROOT/x86_64/tests/download_bench.exe
[ -f "$bench" ] || { echo "build x86_64 first (make x86_64)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is needed on the host" >&2; exit 1; }
"$root/tools/wine-prefix.sh" >/dev/null
"$KVT_WINE" "$bench" "${1:-200}" "${2:-3}"
