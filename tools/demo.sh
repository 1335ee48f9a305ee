#!/usr/bin/env bash
# Builds the demo setup with the setup builder and runs it under Wine with a trace log, then prints the
# engine's exit code and the trace. With a display the two-page wizard is shown for a user to work;
# without one the run is silent.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wine-env.sh"
"$root/tools/wine-prefix.sh"

demo=$KVT_BUILD_ROOT/demo
rm -rf "$demo"
mkdir -p "$demo/support"
cp "$root/tools/demo/readme.txt" "$demo/support/"
# The wizard pages: stored dialogs written from their text form, each with its rule file.
for page in Welcome Target; do
  "$KVT_WINE" "$root/out/x86_64/kvtdfm.exe" "$("$KVT_WINE" winepath -w "$root/tools/demo/$page.txt" 2>/dev/null)" \
    "$("$KVT_WINE" winepath -w "$demo/support/$page.dfm" 2>/dev/null)"
  cp "$root/tools/demo/$page.dfm.kvtf" "$demo/support/"
done
python3 "$root/tools/kvtbuild.py" --engine "$root/out/x86_64/kvtstub.exe" --script "$root/tools/demo/demo.kvs" \
  --support "$demo/support" --out "$demo/setup" --name KovaltaDemo

# The shell keeps only 8 bits of an exit code: a batch file reports the full one.
trace_win=$("$KVT_WINE" winepath -w "$demo/trace.log" 2>/dev/null)
exe_win=$("$KVT_WINE" winepath -w "$demo/setup/KovaltaDemo.exe" 2>/dev/null)
silent=/S
display=${DISPLAY:-}
display=${display#*:}
display=${display%%.*}
if [ -n "$display" ] && [ -e "/tmp/.X11-unix/X$display" ]; then silent=; fi
printf '@echo off\r\nstart /wait "" "%s" %s "/L=%s"\r\necho exit code %%ERRORLEVEL%%\r\n' \
  "$exe_win" "$silent" "$trace_win" > "$demo/run.bat"
if [ -n "$silent" ]; then
  echo "demo: running $demo/setup/KovaltaDemo.exe /S under Wine (no display: silent)"
else
  echo "demo: running $demo/setup/KovaltaDemo.exe under Wine on $DISPLAY: work the wizard (Next, Next)"
fi
"$KVT_WINE" cmd /c "$("$KVT_WINE" winepath -w "$demo/run.bat" 2>/dev/null)" 2>/dev/null | tr -d '\r' || true
echo "demo: trace log ($demo/trace.log):"
if [ -f "$demo/trace.log" ]; then
  iconv -f UTF-16LE -t UTF-8 "$demo/trace.log" | tr -d '\r'
else
  echo "(none written)"
fi
/usr/lib/wine/wineserver -k 2>/dev/null || true
