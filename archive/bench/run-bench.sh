#!/usr/bin/env bash
# Extraction benchmark: one archive of about 220 MB of mixed files (LZMA2, made with one thread), extracted
# by kvt.lib under Wine and by "7z x -mmt=1" natively; prints both times and kvt.lib's share of 7z's speed.
# Usage: archive/bench/run-bench.sh [work folder]   (needs the x86_64 build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/wine-env.sh" ""
work=${1:-$(mktemp -d /tmp/kvt-bench.XXXXXX)}
bench=$root/out/x86_64/kvt_archive_bench.exe
[ -x "$bench" ] || { echo "build x86_64 first (make x86_64)" >&2; exit 1; }
"$root/tools/wine-prefix.sh" >/dev/null

mkdir -p "$work/src"
if [ ! -f "$work/bench.7z" ]; then
  python3 - "$work/src" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 10))) for _ in range(5000)]
def text(size):
    out, n = [], 0
    while n < size:
        line = ' '.join(rng.choice(words) for _ in range(rng.randint(4, 14))) + '\r\n'
        out.append(line); n += len(line)
    return ''.join(out).encode()[:size]
def records(size):
    out, n, i = [], 0, 0
    while n < size:
        line = f'{i};{rng.randint(0, 99999)};{rng.random():.6f};item-{rng.randint(0, 500)};OK\r\n'
        out.append(line); n += len(line); i += 1
    return ''.join(out).encode()[:size]
def code(size):
    ops = [b'\x55\x8b\xec', b'\x83\xec\x10', b'\x8b\x45\x08', b'\x89\x45\xfc', b'\xc9\xc3', b'\x33\xc0']
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.15:
            out += b'\xe8' + rng.randrange(0x1000, 0x90000).to_bytes(4, 'little')
        else:
            out += rng.choice(ops)
    return bytes(out[:size])
def noise(size):
    return rng.randbytes(size)
kinds = [('txt', text, 40), ('csv', records, 25), ('dll', code, 25), ('bin', noise, 10)]
total = 220 * 1024 * 1024
index = 0
for ext, make, share in kinds:
    left = total * share // 100
    while left > 0:
        size = min(left, rng.randint(200_000, 8_000_000))
        folder = os.path.join(root, f'part{index % 7}')
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f'file{index}.{ext}'), 'wb') as f:
            f.write(make(size))
        left -= size; index += 1
PY
  (cd "$work/src" && 7z a -bd -y -t7z -m0=lzma2 -mx=5 -mmt=1 "$work/bench.7z" -- * >/dev/null)
fi
echo "archive: $(du -m "$work/bench.7z" | cut -f1) MiB packed, $(du -sm "$work/src" | cut -f1) MiB unpacked"

rm -rf "$work/out-7z" "$work/out-kvt"
start=$(date +%s.%N)
7z x -bd -y -mmt=1 -o"$work/out-7z" "$work/bench.7z" >/dev/null
end=$(date +%s.%N)
seven=$(echo "$end - $start" | bc -l)
printf '7z x -mmt=1: %.3f s\n' "$seven"

/usr/lib/wine/wineserver -p
winwork=$(/usr/lib/wine/wine64 winepath -w "$work" 2>/dev/null | tr -d '\r')
output=$(/usr/bin/time -v /usr/lib/wine/wine64 "$bench" "$winwork\\bench.7z" "$winwork\\out-kvt" 2>"$work/time.txt" | tr -d "\r")
echo "$output" | grep -v '^kvt_seconds='
kvt=$(echo "$output" | sed -n 's/^kvt_seconds=//p')
echo "wine64 process maximum resident set: $(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt") KiB"
/usr/lib/wine/wineserver -k || true

diff -r "$work/src" "$work/out-kvt" >/dev/null && echo "kvt.lib output equals the source tree" || echo "OUTPUT DIFFERS"
printf 'throughput ratio kvt.lib / 7z: %.2f (goal: at least 0.80)\n' "$(echo "$seven / $kvt" | bc -l)"
