#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs them all under CTest. Tests labelled "gui" get a virtual X display. It first checks that
# every include goes down the layers. Without arguments (arguments go to CTest) it also checks that
# every source compiles with clang, warnings as errors, and after the tests runs each fuzz target
# for VORLEN_FUZZ_SECONDS (10; 0 skips them).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh

# Includes must name only libraries that the including one links (scripts/check-layers.py reads
# the target_link_libraries lines of the CMake files). Checked before the build, so that such an
# include is named even when it also breaks the build; its failure fails the run after the tests
# have run.
layers_status=0
python3 scripts/check-layers.py || layers_status=$?

build=build/test
# A clean build must fit a two-core CI machine, so the test build is made cheaper without testing
# less: a unity build (sources compiled in batches, see CMakeLists.txt), line tables only for debug
# information (all a sanitizer report needs to name file and line, and much less for the compiler
# to write and the linker to copy), and lld, which links the big test programs in about half the
# time of the default linker. Warnings fail the build here, even in a folder configured without.
if [ ! -f "$build/build.ninja" ] || grep -q '^VORLEN_WARNINGS_AS_ERRORS:BOOL=OFF' "$build/CMakeCache.txt"; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORLEN_SANITIZE=ON -DVORLEN_BENCH=OFF \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
    -DVORLEN_WARNINGS_AS_ERRORS=ON
fi
# A compile can fail without a word of its own when the machine runs out of room: with the disk
# full, the compiler cache cannot keep the compiler's messages to pass them on. So a failed build
# says how much disk and memory are left and builds again once, one step at a time and past the
# cache. An error in the sources fails that second build too, this time with its message.
if ! cmake --build "$build"; then
  echo "The build failed. Room left on this machine:"
  df -h "$build" /tmp || true
  free -m || true
  echo "Building what is left again, one step at a time and without the compiler cache:"
  CCACHE_DISABLE=1 cmake --build "$build" -j 1
fi
# A full run (no arguments for CTest) also checks that the same sources compile with clang, warnings
# as errors (a syntax-only pass: GCC's build above makes the programs), and fuzzes every reader of
# outside input for a short time after the tests, in a clang build of its own. Both compiles run
# beside the tests at the lowest priority, on the processor time the tests leave idle (waiting on
# windows, timers and child programs, or one long test running alone at the end), so that the tests
# no longer wait for them. What they found is printed after CTest's summary, and a failure fails
# the run.
side="$top/$build/side-checks"
fuzz=0
side_pid=""
if [ $# -eq 0 ]; then
  [ "${VORLEN_FUZZ_SECONDS:-10}" != 0 ] && fuzz=1
  rm -rf "$side"
  mkdir -p "$side"
  # In a process group of its own, so that an interrupted run can end all of it.
  setsid nice -n 19 bash -c '
    status=0
    python3 scripts/clang-check.py "$1/compile_commands.json" >"$2/clang.log" 2>&1 || status=$?
    echo "$status" >"$2/clang.status"
    if [ "$3" = 1 ]; then
      status=0
      bash scripts/fuzz.sh build >"$2/fuzz-build.log" 2>&1 || status=$?
      echo "$status" >"$2/fuzz-build.status"
    fi' side-checks "$build" "$side" "$fuzz" &
  side_pid=$!
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Tests with stand-in compiler scripts must not replace the user's cached compiler.
export VORLEN_NO_SCRIPT_CACHE=1

# A private X display for the tests that use the run's display (the window test programs and the
# application tests start servers of their own), ended when this script ends.
xvfb_pid=""
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 91 120); do
    if [ ! -e "/tmp/.X${n}-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      break
    fi
  done
fi
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  # An interrupted run ends the compiles beside it too.
  [ -n "$side_pid" ] && kill -- -"$side_pid" 2>/dev/null
  true
}
trap cleanup EXIT

cd "$build"
status=0
ctest --output-on-failure --parallel "$(nproc)" "$@" || status=$?
[ "$layers_status" = 0 ] || status=1
if [ -n "$side_pid" ]; then
  wait "$side_pid" || true
  side_pid=""
  cat "$side/clang.log"
  [ "$(cat "$side/clang.status" 2>/dev/null)" = 0 ] || status=1
  if [ "$fuzz" = 1 ]; then
    if [ "$(cat "$side/fuzz-build.status" 2>/dev/null)" = 0 ]; then
      bash "$top/scripts/fuzz.sh" run "${VORLEN_FUZZ_SECONDS:-10}" || status=1
    else
      cat "$side/fuzz-build.log"
      echo "The fuzz targets did not build: nothing was fuzzed."
      status=1
    fi
  fi
fi
exit "$status"
