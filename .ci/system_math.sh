#!/usr/bin/env bash
# The model with the C library's elementary functions (CONVCAST_SYSTEM_MATH=ON):
# builds in build-system-math and runs the tests that the choice concerns: the
# whole-run files of the 34 soundings, which must be the same bytes as with
# the model's own functions (the state digests skip there: the model state
# depends on the C library), and the formulas and fall speeds.
#
#   bash .ci/system_math.sh     from the project root
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-system-math
jobs=$(nproc)
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCONVCAST_SYSTEM_MATH=ON -DCONVCAST_CHECKED_TABLES=ON \
         -DCONVCAST_WERROR=ON &&
       cmake --build "$build" -j"$jobs" --target convcast case_tests microphysics_tests; } \
     >"$build/build.log" 2>&1; then
  tail -n 60 "$build/build.log" >&2
  echo "system_math: the build fails (log: $build/build.log)" >&2
  exit 1
fi
ctest --test-dir "$build" -j"$jobs" --output-on-failure -R 'ObservedSounding|Formulas|FallSpeed'
