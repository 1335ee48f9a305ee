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
# Bounds every input must keep: no single allocation over 300 MB; while fuzzing, no run over 3 seconds.
# The replay of the kept inputs has no time limit: a loaded machine may take longer over one, and a hang
# is found by the fuzzing, which keeps the limit.
limits=(-malloc_limit_mb=300 -rss_limit_mb=2560)
fuzz_limits=("${limits[@]}" -timeout=3)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Names what a target lacks (its program, or its seeds: libFuzzer would stop at once on a missing corpus
# folder, which looks like a crash) and returns 0 when something is missing.
missing_part() {
  if [ ! -x "$bin/fuzz_$1" ]; then
    echo "fuzz $1: MISSING PROGRAM: fuzz/targets/$1.cpp is not built by fuzz/CMakeLists.txt"
  elif [ -z "$(find "$root/fuzz/corpus/$1" -type f -print -quit 2>/dev/null)" ]; then
    echo "fuzz $1: MISSING SEEDS: fuzz/corpus/$1/ holds no input"
  else
    return 1
  fi
}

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
    missing_part "$t" && { failed=1; continue; }
    inputs=()
    for d in "$root/fuzz/regressions/$t" "$root/fuzz/corpus/$t"; do
      [ -d "$d" ] && while IFS= read -r -d '' f; do inputs+=("$f"); done < <(find "$d" -type f -print0)
    done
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

# Says why libFuzzer stopped early: an input it kept (crash, leak, time-out) or anything else in its log.
stopped() {
  local kept
  kept=$(find "$work/crashes/$1" -type f -newer "$work/$1.started" -print 2>/dev/null)
  if [ -n "$kept" ]; then
    echo "fuzz $1: FOUND A CRASH, input: $kept"
  else
    echo "fuzz $1: FAILED without keeping an input (see $work/$1.log)"
    tail -20 "$work/$1.log"
  fi
}

run() {
  local failed=0 wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && mapfile -t wanted < <(targets)
  for t in "${wanted[@]}"; do
    missing_part "$t" && { failed=1; continue; }
    mkdir -p "$work/corpus/$t" "$work/crashes/$t"
    touch "$work/$t.started"
    echo "fuzz $t for ${FUZZ_SECONDS}s"
    # New inputs go to the work corpus; the seeds in the repository stay as they are.
    "$bin/fuzz_$t" "${fuzz_limits[@]}" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
      -artifact_prefix="$work/crashes/$t/" "$work/corpus/$t" "$root/fuzz/corpus/$t" \
      >"$work/$t.log" 2>&1 || { failed=1; stopped "$t"; }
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
