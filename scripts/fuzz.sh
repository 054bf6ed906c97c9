#!/usr/bin/env bash
# Builds and runs the libFuzzer targets of fuzz/ in their own clang build (build/fuzz).
#
#   scripts/fuzz.sh build                      configure (once) and build every target
#   scripts/fuzz.sh run [SECONDS] [TARGET...]  run each target (all by default) for SECONDS (10),
#                                              two at a time; exits non-zero when one crashed
#
# Each run first replays the target's seeds in fuzz/corpus/<target> (a crash input committed
# there is a regression case), then mutates them; new inputs collect in build/fuzz/corpus/<target>.
# A crash keeps its input as build/fuzz/crashes/<target>-crash-<hash>, named in the output;
# replay one with: build/fuzz/bin/fuzz_<target> <input>
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/fuzz"

build_targets() {
  # Warnings fail the build here, even in a folder configured without.
  if [ ! -f "$build/build.ninja" ] || grep -q '^VORLEN_WARNINGS_AS_ERRORS:BOOL=OFF' "$build/CMakeCache.txt"; then
    local launcher=()
    if command -v ccache >/dev/null; then
      launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    # Built as the tests are (scripts/test.sh): in unity batches, linked with lld.
    cmake -S "$top" -B "$build" -G Ninja -DVORLEN_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
      -DCMAKE_UNITY_BUILD=ON -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DVORLEN_WARNINGS_AS_ERRORS=ON >/dev/null
  fi
  cmake --build "$build"
}

# Runs one target; prints one line; answers non-zero on a crash.
run_target() {
  local target=$1 seconds=$2
  local log="$build/logs/$target.log"
  mkdir -p "$build/corpus/$target" "$build/crashes" "$build/logs"
  local status=0
  "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
    "$build/corpus/$target" "$top/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz $target: ok, ${runs:-?} inputs in ${seconds}s"
  else
    local input
    input=$(sed -n 's/^.*Test unit written to //p' "$log" | tail -1)
    echo "fuzz $target: CRASHED (exit $status), input kept at ${input:-?}, log at $log"
    grep -m 3 -E 'ERROR: |runtime error: |SUMMARY: ' "$log" | sed 's/^/  /' || true
  fi
  return "$status"
}

run_targets() {
  local seconds=${1:-10}
  shift || true
  local targets=("$@")
  if [ ${#targets[@]} -eq 0 ]; then
    mapfile -t targets <"$build/fuzz-targets.txt"
  fi
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
  export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # Two at a time: a CI machine has two cores.
  local results="$build/logs/results"
  mkdir -p "$build/logs"
  : >"$results"
  export -f run_target
  export build top
  printf '%s\n' "${targets[@]}" \
    | xargs -P 2 -I{} bash -c 'run_target "$1" "$2" || echo "$1" >>"$3"' _ {} "$seconds" "$results"
  local crashed
  crashed=$(wc -l <"$results")
  echo "Fuzzing: ${#targets[@]} targets, ${seconds}s each, $crashed crashed"
  [ "$crashed" -eq 0 ]
}

case "${1:-}" in
  build) build_targets ;;
  run) shift; run_targets "$@" ;;
  *) sed -n '2,12p' "$0"; exit 2 ;;
esac
