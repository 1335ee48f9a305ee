#!/usr/bin/env bash
# Start-up benchmark under Wine: a minimal silent setup next to programs that only import system
# libraries (those the engine imports at start, and all it links), a program that only asks the shell for
# one special folder, and a bare program (all GUI programs, run interleaved).
# Prints the median times and the setup's ratio to each of the other two.
# Usage: tools/bench/startup.sh [rounds]   (needs the x86_64 build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/wine-env.sh" ""
rounds=${1:-15}
engine=$root/out/x86_64/kvtstub.exe
[ -x "$engine" ] || { echo "build x86_64 first (make x86_64)" >&2; exit 1; }
"$root/tools/wine-prefix.sh" >/dev/null
cc=x86_64-w64-mingw32-gcc

work=$(mktemp -d /tmp/kvt-start-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

cat > "$work/minimal.kvs" <<'KVS'
product
  code {2D7C4B1A-6E3F-4A58-B9C0-D1E2F3A4B5C6}
  title Start Benchmark
  revision {7A8B9C0D-1E2F-4A3B-8C4D-5E6F7A8B9C0D}
statement Set Variable
  field DONE
  field TRUE
KVS
python3 "$root/tools/kvtbuild.py" --engine "$engine" --script "$work/minimal.kvs" --out "$work/setup" --name minimal

printf '#include <windows.h>\nint WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d) { (void)a; (void)b; (void)c; (void)d; return 0; }\n' \
  > "$work/bare.c"
$cc -O2 -s -static -mwindows -o "$work/bare.exe" "$work/bare.c"

# Programs that only import system libraries, one function of each: those in the engine's own import
# table, and every system library the engine links (what it imported before some became delayed).
import_only_program() {  # OUTPUT LIBRARY...
  local out=$1; shift
  python3 - "$@" > "$out.c" <<'PY'
import subprocess, sys
refs = []
for lib in sys.argv[1:]:
    symbols = subprocess.run(["x86_64-w64-mingw32-nm", "--defined-only", f"/usr/x86_64-w64-mingw32/lib/lib{lib}.a"],
                             capture_output=True, text=True).stdout.split("\n")
    names = [line.split()[2] for line in symbols if len(line.split()) == 3 and line.split()[1] == "T"]
    names = [n for n in names if not n.startswith(("_head_", "."))]
    refs.append(names[0])
print("".join(f"extern void* __imp_{n};\n" for n in refs))
print("#include <windows.h>\nvoid* volatile kept[] = {" + ", ".join(f"&__imp_{n}" for n in refs) + "};")
print("int WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d) { (void)a; (void)b; (void)c; (void)d; return 0; }")
PY
  $cc -O2 -s -static -mwindows -o "$out.exe" "$out.c" $(for l in "$@"; do echo "-l$l"; done)
}
# The floor of every setup run: the cache root's special folders come from the shell, whose library
# brings the window and COM libraries with it.
cat > "$work/shell.c" <<'C'
#include <windows.h>
#include <shlobj.h>
int WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d) {
  LPITEMIDLIST list = 0; char path[MAX_PATH]; (void)a; (void)b; (void)c; (void)d;
  if (SUCCEEDED(SHGetSpecialFolderLocation(0, CSIDL_COMMON_APPDATA, &list)) && list) {
    SHGetPathFromIDListA(list, path); CoTaskMemFree(list);
  }
  return 0;
}
C
$cc -O2 -s -static -mwindows -o "$work/shell.exe" "$work/shell.c" -lshell32 -lole32

own=$(x86_64-w64-mingw32-objdump -p "$engine" | sed -n 's/^\s*DLL Name: \(.*\)\.[dD][lL][lL]$/\1/p' | tr 'A-Z' 'a-z' |
      grep -vx -e kernel32 -e msvcrt | tr '\n' ' ')
linked="advapi32 comctl32 gdi32 msimg32 ole32 oleaut32 shell32 user32 version"
echo "engine imports at start: kernel32 msvcrt $own"
import_only_program "$work/imports" $own
import_only_program "$work/linked" $linked

/usr/lib/wine/wineserver -p10 2>/dev/null || true
python3 "$root/tools/bench/wine_timer.py" "$rounds" "bare=$work/bare.exe" "imports=$work/imports.exe" \
  "linked=$work/linked.exe" "shell=$work/shell.exe" "setup=$work/setup/minimal.exe /S" | tee "$work/times.txt"
python3 - "$work/times.txt" <<'PY'
import sys
t = {}
for line in open(sys.argv[1]):
    label, _, wall, _, cpu, *_ = line.split()
    t[label] = (float(wall), float(cpu))
for other, name in (("linked", "program importing every linked system library"),
                    ("shell", "program asking the shell for one special folder"),
                    ("imports", "program importing the engine's start-up imports"), ("bare", "bare program")):
    print(f"setup / {name}: {t['setup'][0] / t[other][0]:.2f} by wall time, "
          f"{t['setup'][1] / t[other][1]:.2f} by CPU time")
PY
