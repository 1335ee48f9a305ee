#!/usr/bin/env bash
# Statement-loop benchmark: a silent setup whose script loops over Label, Set Variable, Mathematics, If
# and GoTo Label, run under Wine with 100,000 and 1,000,000 iterations next to the same script with one
# iteration (the start-up it shares). Prints the statements per second of each length.
# Usage: tools/bench/statement-loop.sh [rounds]   (needs the x86_64 build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/wine-env.sh" ""
rounds=${1:-3}
engine=$root/out/x86_64/kvtstub.exe
[ -x "$engine" ] || { echo "build x86_64 first (make x86_64)" >&2; exit 1; }
"$root/tools/wine-prefix.sh" >/dev/null

work=$(mktemp -d /tmp/kvt-loop-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
statements_per_iteration=5
lengths=${KVT_LOOP_LENGTHS:-"1 100000 1000000"}
for n in $lengths; do
  cat > "$work/loop$n.kvs" <<KVS
product
  code {6B0E3F0C-3D43-4C55-9F70-2B8F0C1E7A11}
  title Loop Benchmark
  revision {0F5E2A7D-91C4-4E0B-8A3C-5D6E7F8091A2}
statement Set Variable
  field N
  field $n
statement Set Variable
  field I
  field 0
statement Label
  field TOP
statement Set Variable
  field X
  field \$I\$
statement Mathematics
  field \$I\$
  field 1
  field 0
  field I
statement If
  field N
  field 2
  field \$I\$
  field FALSE
statement GoTo Label
  field TOP
statement End
KVS
  python3 "$root/tools/kvtbuild.py" --engine "$engine" --script "$work/loop$n.kvs" --out "$work/loop$n" --name loop
done

args=()
for n in $lengths; do args+=("n$n=$work/loop$n/loop.exe /S"); done
/usr/lib/wine/wineserver -p10 2>/dev/null || true
python3 "$root/tools/bench/wine_timer.py" "$rounds" "${args[@]}" | tee "$work/times.txt"

python3 - "$work/times.txt" "$statements_per_iteration" <<'PY'
import sys
wall, cpu = {}, {}
for line in open(sys.argv[1]):
    label, _, w, _, c, *_ = line.split()
    wall[int(label[1:])], cpu[int(label[1:])] = float(w), float(c)
per = int(sys.argv[2])
for n in sorted(wall):
    if n == 1:
        continue
    statements = per * (n - 1)
    print(f"{n} iterations, {statements} statements beyond the shared start-up: "
          f"{statements / (wall[n] - wall[1]):,.0f} statements/s by wall time, "
          f"{statements / (cpu[n] - cpu[1]):,.0f} by CPU time")
PY
