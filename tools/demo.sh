#!/usr/bin/env bash
# Builds the demo setup with the setup builder and runs it under Wine with a trace log: it installs the
# demo product, maintains it and removes it, printing each run's exit code and what the machine keeps of
# the product, and the first run's trace. With a display the first run shows the two-page wizard for a user
# to work; without one, and for the later runs, the setup runs silently.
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

# The builder also writes the media marker data\{ProductCode} beside the engine, by which the later runs
# find the product's sources.
code=$(sed -n 's/^  code //p' "$root/tools/demo/demo.kvs" | head -1)
title=$(sed -n 's/^  title //p' "$root/tools/demo/demo.kvs" | head -1)
exe_win=$("$KVT_WINE" winepath -w "$demo/setup/KovaltaDemo.exe" 2>/dev/null)

# The first run shows its wizard when a display is there.
first_mode=/S
display=${DISPLAY:-}
display=${display#*:}
display=${display%%.*}
if [ -n "$display" ] && [ -e "/tmp/.X11-unix/X$display" ]; then first_mode=; fi

# Runs the setup with a trace log; the shell keeps only 8 bits of an exit code, so a batch file reports
# the full one.
run_setup() {
  local step=$1 mode=$2 args=$3
  local trace="$demo/trace-$step.log"
  local trace_win
  trace_win=$("$KVT_WINE" winepath -w "$trace" 2>/dev/null)
  printf '@echo off\r\nstart /wait "" "%s" %s "/L=%s" %s\r\necho exit code %%ERRORLEVEL%%\r\n' \
    "$exe_win" "$mode" "$trace_win" "$args" > "$demo/run.bat"
  if [ -n "$mode" ]; then
    echo "demo: $step: KovaltaDemo.exe $mode $args"
  else
    echo "demo: $step: KovaltaDemo.exe $args on $DISPLAY: work the wizard (Next, Next)"
  fi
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

run_setup install "$first_mode" ""
show_product
echo "demo: trace log of the first run ($demo/trace-install.log):"
if [ -f "$demo/trace-install.log" ]; then
  # The engine writes UTF-16 and asks Windows Installer to append its own log to the same file. Wine's
  # installer ignores the append flag and writes ANSI from the start of the file, over the trace's first
  # lines: that part is shown as what it is, the trace from where it is whole again.
  python3 - "$demo/trace-install.log" <<'SHOW'
import sys
data = open(sys.argv[1], "rb").read()
def utf16_from(offset):
    """True when the next 16 characters (or the rest) read as UTF-16 text of ASCII characters."""
    pairs = data[offset:offset + 32]
    return len(pairs) >= 2 and all(pairs[i + 1] == 0 and pairs[i] != 0 for i in range(0, len(pairs) - 1, 2))
start = next((i for i in range(0, len(data), 2) if utf16_from(i)), len(data))
if start:
    ansi = data[:start].rstrip(b"\0").decode("cp1252", "replace")
    print(f"[bytes 0 to {start}: Wine's installer log, written in ANSI over the start of the trace]")
    for line in ansi.splitlines():
        if line.strip():
            print("  | " + line)
    print("[the trace from byte %d on; the lines before it are lost]" % start)
lines = data[start:].decode("utf-16-le", "replace").replace("\r", "").split("\n")
shown = [line for line in lines if line.strip()]
print("\n".join(shown[:60]))
SHOW
else
  echo "(none written)"
fi
run_setup maintenance /S ""
show_product
run_setup removal /S "REMOVE=TRUE"
show_product
/usr/lib/wine/wineserver -k 2>/dev/null || true
