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
cmake --build "$build"
# The same sources must also compile with clang, warnings as errors (a syntax-only pass: GCC's build
# above makes the programs). Its failures fail the run after the tests have run.
clang_status=0
if [ $# -eq 0 ]; then
  python3 scripts/clang-check.py "$build/compile_commands.json" || clang_status=$?
fi
# A full run (no arguments for CTest) also fuzzes every reader of outside input for a short time
# after the tests; its targets are built now, so that only their results follow CTest's summary.
fuzz=0
if [ $# -eq 0 ] && [ "${VORLEN_FUZZ_SECONDS:-10}" != 0 ]; then
  fuzz=1
  bash scripts/fuzz.sh build
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Tests with stand-in compiler scripts must not replace the user's cached compiler.
export VORLEN_NO_SCRIPT_CACHE=1

# A private X display for the window tests, ended when this script ends.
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
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

cd "$build"
status=0
ctest --output-on-failure --parallel "$(nproc)" "$@" || status=$?
[ "$clang_status" = 0 ] || status=1
[ "$layers_status" = 0 ] || status=1
if [ "$fuzz" = 1 ]; then
  bash "$top/scripts/fuzz.sh" run "${VORLEN_FUZZ_SECONDS:-10}" || status=1
fi
exit "$status"
