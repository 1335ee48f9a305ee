#!/usr/bin/env bash
# Fetches a Debian source package once into .cache/debsrc/<pkg> and prints the unpacked folder.
# Serialised with flock so parallel configure steps share one download.
set -euo pipefail
pkg=$1
root=$(cd "$(dirname "$0")/.." && pwd)
cache=$root/.cache/debsrc
mkdir -p "$cache"
exec 9>"$cache/.$pkg.lock"
flock 9
if [ ! -f "$cache/$pkg/.done" ]; then
  rm -rf "$cache/$pkg"
  mkdir -p "$cache/$pkg"
  (cd "$cache/$pkg" && apt-get source -qq "$pkg" >/dev/null 2>&1) || {
    echo "apt-get source $pkg failed (is deb-src enabled? run tools/ensure-deps.sh)" >&2; exit 1; }
  touch "$cache/$pkg/.done"
fi
dir=$(find "$cache/$pkg" -mindepth 1 -maxdepth 1 -type d | head -n 1)
echo "$dir"
