#!/usr/bin/env bash
# Builds the demo setup with the setup builder and runs it silently under Wine with a trace log, then
# prints the engine's exit code and the trace.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wine-env.sh"
"$root/tools/wine-prefix.sh"

demo=$KVT_BUILD_ROOT/demo
rm -rf "$demo"
mkdir -p "$demo/support"
cp "$root/tools/demo/readme.txt" "$demo/support/"
python3 "$root/tools/kvtbuild.py" --engine "$root/out/x86_64/kvtstub.exe" --script "$root/tools/demo/demo.kvs" \
  --support "$demo/support" --out "$demo/setup" --name KovaltaDemo

code=$(sed -n 's/^  code //p' "$root/tools/demo/demo.kvs" | head -1)
title=$(sed -n 's/^  title //p' "$root/tools/demo/demo.kvs" | head -1)
exe_win=$("$KVT_WINE" winepath -w "$demo/setup/KovaltaDemo.exe" 2>/dev/null)

# Runs the setup silently with a trace log; the shell keeps only 8 bits of an exit code, so a batch file
# reports the full one.
run_setup() {
  local step=$1 args=$2
  local trace="$demo/trace-$step.log"
  local trace_win
  trace_win=$("$KVT_WINE" winepath -w "$trace" 2>/dev/null)
  printf '@echo off\r\nstart /wait "" "%s" /S "/L=%s" %s\r\necho exit code %%ERRORLEVEL%%\r\n' \
    "$exe_win" "$trace_win" "$args" > "$demo/run.bat"
  echo "demo: $step: KovaltaDemo.exe /S $args"
  "$KVT_WINE" cmd /c "$("$KVT_WINE" winepath -w "$demo/run.bat" 2>/dev/null)" 2>/dev/null | tr -d '\r' || true
}

# What the machine shows of the product: its uninstall entry and the engine cache it keeps.
show_product() {
  local cache
  cache=$("$KVT_WINE" reg query "HKLM\\SOFTWARE\\Drelmont\\Kovalta\\Ident.Cache\\$code" /ve 2>/dev/null |
          tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p' || true)
  if [ -n "$cache" ]; then
    echo "  engine cache: $cache"
    "$KVT_WINE" cmd /c dir /b "$cache" 2>/dev/null | tr -d '\r' | sed 's/^/    /'
  else
    echo "  engine cache: none"
  fi
  if "$KVT_WINE" reg query "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$title" /v UninstallString \
       >/dev/null 2>&1; then
    echo "  uninstall entry: $title"
  else
    echo "  uninstall entry: none"
  fi
}

run_setup install ""
show_product
echo "demo: trace log of the first run ($demo/trace-install.log):"
if [ -f "$demo/trace-install.log" ]; then
  iconv -f UTF-16LE -t UTF-8 "$demo/trace-install.log" | tr -d '\r' | grep -v '^[[:space:]]*$' | head -60
else
  echo "(none written)"
fi
# The setup's data folder, as the product's media carry it, lets the next run maintain the product.
mkdir -p "$demo/setup/data" && : > "$demo/setup/data/$code"
run_setup maintenance ""
show_product
run_setup removal "REMOVE=TRUE"
show_product
/usr/lib/wine/wineserver -k 2>/dev/null || true
