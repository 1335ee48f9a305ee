#!/usr/bin/env bash
# The native sanitizer build (fuzz/, built in build/native with clang) and its three uses:
#   tools/fuzz.sh build              configure and build the fuzz programs and the native unit tests
#   tools/fuzz.sh test               run the native unit tests and replay every corpus and regression input
#   tools/fuzz.sh run [target...]    fuzz each target for FUZZ_SECONDS (default 60) from its seed corpus;
#                                    crash inputs land in build/fuzz/crashes/<target>/
#   tools/fuzz.sh coverage [target...]  line coverage of the readers' own sources reached by the seeds,
#                                    regressions and the inputs earlier runs found (build/native-coverage)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVT_BUILD_ROOT:-$root/build}/native
bin=$build/bin
work=${KVT_BUILD_ROOT:-$root/build}/fuzz
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
# Bounds every input must keep: no single allocation over 300 MB, no run over 3 seconds.
limits=(-malloc_limit_mb=300 -rss_limit_mb=2560 -timeout=3)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

targets() {
  for f in "$root"/fuzz/targets/*.cpp; do
    name=$(basename "$f" .cpp)
    grep -q LLVMFuzzerTestOneInput "$f" && echo "$name"
  done
}

build() {
  CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja --no-warn-unused-cli >/dev/null || return 1
  cmake --build "$build" -j "${JOBS:-$(nproc)}"
}

test_native() {
  local failed=0
  "$bin/native_unit_tests" --gtest_brief=1 || failed=1
  for t in $(targets); do
    # A target whose reader has not arrived in the tree yet is not built (see fuzz/CMakeLists.txt).
    [ -x "$bin/fuzz_$t" ] || { echo "replay $t: not built, its reader is not in the tree"; continue; }
    inputs=()
    for d in "$root/fuzz/regressions/$t" "$root/fuzz/corpus/$t"; do
      [ -d "$d" ] && while IFS= read -r -d '' f; do inputs+=("$f"); done < <(find "$d" -type f -print0)
    done
    [ ${#inputs[@]} -eq 0 ] && continue
    if "$bin/fuzz_$t" "${limits[@]}" "${inputs[@]}" >"$build/replay-$t.log" 2>&1; then
      echo "replay $t: ${#inputs[@]} inputs passed"
    else
      echo "replay $t: FAILED (see $build/replay-$t.log)"
      tail -40 "$build/replay-$t.log"
      failed=1
    fi
  done
  return $failed
}

run() {
  local failed=0 wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && mapfile -t wanted < <(targets)
  for t in "${wanted[@]}"; do
    mkdir -p "$work/corpus/$t" "$work/crashes/$t"
    echo "fuzz $t for ${FUZZ_SECONDS}s"
    # New inputs go to the work corpus; the seeds in the repository stay as they are.
    "$bin/fuzz_$t" "${limits[@]}" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
      -artifact_prefix="$work/crashes/$t/" "$work/corpus/$t" "$root/fuzz/corpus/$t" \
      >"$work/$t.log" 2>&1 || { echo "fuzz $t: FOUND A CRASH, input in $work/crashes/$t/"; failed=1; }
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)|cov:' "$work/$t.log" | tail -3
  done
  return $failed
}

coverage() {
  local cov=${KVT_BUILD_ROOT:-$root/build}/native-coverage wanted=("$@")
  CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$cov" -G Ninja --no-warn-unused-cli -DKVT_FUZZ_COVERAGE=ON >/dev/null &&
    cmake --build "$cov" -j "${JOBS:-$(nproc)}" >/dev/null || return 1
  [ ${#wanted[@]} -eq 0 ] && mapfile -t wanted < <(targets)
  for t in "${wanted[@]}"; do
    dirs=()
    for d in "$root/fuzz/corpus/$t" "$root/fuzz/regressions/$t" "$work/corpus/$t"; do [ -d "$d" ] && dirs+=("$d"); done
    rm -f "$cov/$t".profraw*
    LLVM_PROFILE_FILE="$cov/$t.profraw" "$cov/bin/fuzz_$t" -runs=0 "${dirs[@]}" >/dev/null 2>&1
    llvm-profdata merge -sparse "$cov/$t.profraw" -o "$cov/$t.profdata" || continue
    # Only the project's own sources: the stand-in, the targets and the SDK are left out.
    echo "== $t"
    llvm-cov report "$cov/bin/fuzz_$t" -instr-profile="$cov/$t.profdata" \
      -ignore-filename-regex='(/fuzz/|debsrc/|^/usr/)' | awk '/\.(cpp|h) / || /^TOTAL/' |
      awk '{ printf "%-45s lines %8s  branches %8s\n", $1, $10, $13 }'
  done
}

cmd=${1:-test}
shift || true
case $cmd in
  build) build ;;
  test) build && test_native ;;
  run) build && run "$@" ;;
  coverage) coverage "$@" ;;
  *) echo "usage: $0 build|test|run|coverage [target...]" >&2; exit 2 ;;
esac
