#!/usr/bin/env bash
# Builds convcast and its tests with g++, AddressSanitizer (with the leak
# checker) and UndefinedBehaviorSanitizer, range-checked level tables and
# warnings as errors, in build-asan, and runs the whole CTest suite under them,
# on every core. Fails on a test that fails and on any sanitizer report, also
# one from a program that a test runs and whose failure the test would not
# notice.
#
#   bash .ci/sanitize.sh        from the project root
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-asan
jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/.ci/lsan.supp
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

fail() {
  echo "sanitize: $*" >&2
  exit 1
}
show_log() {
  echo "---- $1 (last ${2:-60} lines)" >&2
  tail -n "${2:-60}" "$1" >&2
  echo "----" >&2
}

mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=g++ -DCONVCAST_SANITIZE=ON -DCONVCAST_CHECKED_TABLES=ON -DCONVCAST_SYSTEM_MATH=OFF \
         -DCONVCAST_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build "$build" -j"$jobs"; } >"$build/build.log" 2>&1; then
  show_log "$build/build.log"
  fail "the sanitizer build fails"
fi

if ! ctest --test-dir "$build" -j"$jobs" --output-on-failure >"$build/ctest.log" 2>&1; then
  grep -E "^\s*[0-9]+ - |tests passed|FAILED" "$build/ctest.log" >&2 || true
  show_log "$build/ctest.log" 120
  fail "tests fail under the sanitizers (whole log: $build/ctest.log)"
fi

# Every test's output, including what the programs it ran wrote to stderr.
reports=$(grep -lE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error: |level index -?[0-9]+ outside" \
            "$build/ctest.log" "$build/Testing/Temporary/LastTest.log" 2>/dev/null || true)
if [ -n "$reports" ]; then
  grep -nE -B2 -A20 "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error: |level index -?[0-9]+ outside" \
    "$build/Testing/Temporary/LastTest.log" | head -n 120 >&2 || true
  fail "a sanitizer or a table range check reported a fault while the tests passed (see $build/Testing/Temporary/LastTest.log)"
fi
