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

# The shell keeps only 8 bits of an exit code: a batch file reports the full one.
trace_win=$("$KVT_WINE" winepath -w "$demo/trace.log" 2>/dev/null)
exe_win=$("$KVT_WINE" winepath -w "$demo/setup/KovaltaDemo.exe" 2>/dev/null)
printf '@echo off\r\nstart /wait "" "%s" /S "/L=%s"\r\necho exit code %%ERRORLEVEL%%\r\n' \
  "$exe_win" "$trace_win" > "$demo/run.bat"
echo "demo: running $demo/setup/KovaltaDemo.exe /S under Wine"
"$KVT_WINE" cmd /c "$("$KVT_WINE" winepath -w "$demo/run.bat" 2>/dev/null)" 2>/dev/null | tr -d '\r' || true
echo "demo: trace log ($demo/trace.log):"
if [ -f "$demo/trace.log" ]; then
  iconv -f UTF-16LE -t UTF-8 "$demo/trace.log" | tr -d '\r'
else
  echo "(none written)"
fi
/usr/lib/wine/wineserver -k 2>/dev/null || true
