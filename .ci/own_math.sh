#!/usr/bin/env bash
# The model with its own elementary functions (CONVCAST_SYSTEM_MATH=OFF):
# builds in build-own-math and runs the tests that the choice concerns: the
# whole-run files of the 34 soundings (the same bytes as with the C
# library's functions), their state digests (state_digest_own_math.txt), the
# same digests with glibc's FMA variants turned off, and the accuracy of the
# functions against MPFR.
#
#   bash .ci/own_math.sh        from the project root
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-own-math
jobs=$(nproc)
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCONVCAST_SYSTEM_MATH=OFF -DCONVCAST_CHECKED_TABLES=ON \
         -DCONVCAST_WERROR=ON &&
       cmake --build "$build" -j"$jobs" --target convcast case_tests state_digest_tests numerics_tests microphysics_tests; } \
     >"$build/build.log" 2>&1; then
  tail -n 60 "$build/build.log" >&2
  echo "own_math: the build fails (log: $build/build.log)" >&2
  exit 1
fi
ctest --test-dir "$build" -j"$jobs" --output-on-failure \
  -R 'ObservedSounding|StateOfSounding|StateDigestsWithoutFmaPaths|Numerics|Accuracy|Formulas|FallSpeed'
