#!/usr/bin/env bash
# Extraction benchmark. Five rows, each extracted by "7z x -mmt=1" natively, by kvt.lib under Wine through
# the engine's own call (kvt_archive_bench), and by the floor program under Wine (kvt_archive_floor: the same
# files written from memory with only the calls an extractor needs):
#   real-lzma2, real-bcj2, real-ppmd  a tree of real files (/usr/include and /usr/share/doc, copied)
#   real-tar                          the same tree as one tar file
#   large                             about 220 MB of large mixed files
# Prints the median of each time over the runs, the ratios and kvt.lib's peak memory, as a Markdown table.
# Usage: archive/bench/run-bench.sh [work folder] [runs] [row ...]   (needs the x86_64 build)
# KVT_BENCH_CPUS=0,1,3 runs every program on those processors only (taskset): on virtual machines whose
# processors differ in speed (here by up to a quarter, changing over time), where each program's busy
# thread lands otherwise decides more than the programs do. The wineserver is not pinned.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d /tmp/kvt-bench.XXXXXX)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
# A Wine prefix of its own, so that test runs of the checkout (which stop their wineserver) leave it alone.
. "$root/tools/wine-env.sh" "$work"
runs=${2:-3}
shift $(( $# > 2 ? 2 : $# )) || true
rows=${*:-real-lzma2 real-bcj2 real-ppmd real-tar large}
bin=${KVT_BENCH_BIN:-$root/out/x86_64} # another folder of the same programs, e.g. while a build runs
bench=$bin/kvt_archive_bench.exe
floor=$bin/kvt_archive_floor.exe
[ -x "$bench" ] && [ -x "$floor" ] || { echo "build x86_64 first (make x86_64)" >&2; exit 1; }
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$KVT_WINE" wineboot -i >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w
fi

make_large_tree() {
  python3 - "$1" <<'PY'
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
}

# Real files: symbolic links resolved, unreadable or dangling ones left out, everything owner-writable, and
# of names that differ only in letter case (Windows file names do not) the first kept.
make_real_tree() {
  mkdir -p "$1"
  cp -rL /usr/include /usr/share/doc "$1"/ 2>/dev/null || true
  find "$1" ! -type f ! -type d -delete
  chmod -R u+rwX "$1"
  python3 - "$1" <<'PY'
import os, shutil, sys
seen = set()
for folder, dirs, files in os.walk(sys.argv[1]):
    dirs.sort()
    for name in sorted(dirs + files):
        path = os.path.join(folder, name)
        if path.lower() not in seen:
            seen.add(path.lower())
        elif os.path.isdir(path):
            shutil.rmtree(path)
            dirs.remove(name)
        else:
            os.remove(path)
PY
}

# What the floor program writes: every folder and file of a tree with its size, time and attributes (7z
# stores the folders' times too, so an extractor restores them as well).
write_manifest() {
  python3 - "$1" "$2" <<'PY'
import os, sys
root, out = sys.argv[1], sys.argv[2]
lines = []
for folder, dirs, files in os.walk(root):
    dirs.sort()
    rel = os.path.relpath(folder, root)
    if rel != '.':
        ticks = int(os.stat(folder).st_mtime * 10**7) + 116444736000000000
        lines.append(rel.replace('/', '\\') + f'\\\t0\t{ticks}\t16')
    for name in sorted(files):
        path = os.path.join(folder, name)
        st = os.stat(path)
        ticks = int(st.st_mtime * 10**7) + 116444736000000000
        attributes = 0x20 | (0 if st.st_mode & 0o200 else 1)
        relpath = os.path.relpath(path, root).replace('/', '\\')
        lines.append(f'{relpath}\t{st.st_size}\t{ticks}\t{attributes}')
with open(out, 'w', encoding='utf-8') as f:
    f.write('\n'.join(lines) + '\n')
PY
}

prepare() { # row -> source tree and archive
  local row=$1
  case $row in
    real-*) [ -d "$work/real" ] || make_real_tree "$work/real" ;;
    large) [ -d "$work/large" ] || make_large_tree "$work/large" ;;
  esac
  if [ "$row" = real-tar ] && [ ! -f "$work/tar/tree.tar" ]; then
    mkdir -p "$work/tar" && tar -C "$work/real" -cf "$work/tar/tree.tar" .
  fi
  case $row in
    real-lzma2) src=$work/real switches="-m0=lzma2 -mx=5" ;;
    real-bcj2) src=$work/real switches="-mf=BCJ2 -mx=5" ;;
    real-ppmd) src=$work/real switches="-m0=PPMd -mx=5" ;;
    real-tar) src=$work/tar switches="-m0=lzma2 -mx=5" ;;
    large) src=$work/large switches="-m0=lzma2 -mx=5" ;;
  esac
  archive=$work/$row.7z
  if [ ! -f "$archive" ]; then
    (cd "$src" && 7z a -bd -y -t7z $switches -mmt=1 "$archive.part" -- * >/dev/null) && mv "$archive.part" "$archive"
  fi
  [ -f "$work/$row.entries" ] || write_manifest "$src" "$work/$row.entries"
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
pin=()
[ -n "${KVT_BENCH_CPUS:-}" ] && pin=(taskset -c "$KVT_BENCH_CPUS")
seconds_of() { sed -n "s/^$1=//p" | tr -d '\r'; }

/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || true # already running: fine
winwork=$(/usr/lib/wine/wine64 winepath -w "$work" 2>/dev/null | tr -d '\r')
echo "| row | files | MiB | 7z x -mmt=1 s | floor s | kvt.lib s | kvt/floor | 7z/kvt (speed vs 7z) | 7z/kvt of each run, median | kvt peak working set MiB (Wine's own at start) | 7z max RSS MiB | floor s without folder times |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
for row in $rows; do
  prepare "$row"
  files=$(grep -vc '\\	' "$work/$row.entries" || true)
  mib=$(awk -F'\t' '{s+=$2} END {printf "%.0f", s/1048576}' "$work/$row.entries")
  : >"$work/$row.times"
  for run in $(seq "$runs"); do
    # Side by side in each run, so that the machine's load meets all three alike.
    # Each program starts with the previous one's writes on disk, so that none pays for another's.
    rm -rf "$work/out"
    sync
    t0=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/7z.rss" "${pin[@]}" 7z x -bd -y -mmt=1 -o"$work/out" "$work/$row.7z" >/dev/null
    t1=$(date +%s.%N)
    seven=$(echo "$t1 - $t0" | bc -l)
    rm -rf "$work/out"
    sync
    floor_out=$("${pin[@]}" /usr/lib/wine/wine64 "$floor" "$work/$row.entries" "$winwork\\out")
    rm -rf "$work/out"
    sync
    kvt_out=$("${pin[@]}" /usr/lib/wine/wine64 "$bench" "$winwork\\$row.7z" "$winwork\\out")
    if [ "$run" = 1 ]; then
      case $row in real-tar) src=$work/tar ;; large) src=$work/large ;; *) src=$work/real ;; esac
      diff -r "$src" "$work/out" >/dev/null || echo "WARNING: $row: kvt.lib output differs from the source tree" >&2
    fi
    echo "$seven $(echo "$floor_out" | seconds_of floor_seconds) $(echo "$kvt_out" | seconds_of kvt_seconds)" \
         "$(echo "$kvt_out" | seconds_of kvt_peak_mib) $(echo "$kvt_out" | seconds_of kvt_base_mib)" \
         "$(( $(cat "$work/7z.rss") / 1024 ))" "$(echo "$floor_out" | seconds_of floor_files_seconds)" \
         >>"$work/$row.times"
  done
  rm -rf "$work/out"
  s=$(cut -d' ' -f1 "$work/$row.times" | median)
  f=$(cut -d' ' -f2 "$work/$row.times" | median)
  k=$(cut -d' ' -f3 "$work/$row.times" | median)
  peak=$(cut -d' ' -f4 "$work/$row.times" | median)
  base=$(cut -d' ' -f5 "$work/$row.times" | median)
  rss=$(cut -d' ' -f6 "$work/$row.times" | median)
  files_only=$(cut -d' ' -f7 "$work/$row.times" | median)
  paired=$(awk '{print $1 / $3}' "$work/$row.times" | median)
  printf '| %s | %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.0f (%.0f) | %s | %.2f |\n' "$row" "$files" \
    "$mib" "$s" "$f" "$k" "$(echo "$k / $f" | bc -l)" "$(echo "$s / $k" | bc -l)" "$paired" "$peak" "$base" "$rss" \
    "$files_only"
done
/usr/lib/wine/wineserver -k || true
