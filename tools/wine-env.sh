# Sourced: the private Wine environment of one build folder.
# Usage: . tools/wine-env.sh [build-root]
kvt_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export KVT_BUILD_ROOT=${1:-$kvt_root/build}
export WINEPREFIX=$KVT_BUILD_ROOT/wineprefix
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installer prompts: there is no network and the tests need neither.
export WINEDLLOVERRIDES="mscoree=;mshtml="
export KVT_WINE=/usr/lib/wine/wine64
