#!/usr/bin/env bash
# Builds convcast with range-checked tables and warnings as errors, on every
# core, and runs every test: the unit and case tests, then (where their scripts
# exist) the sanitizer build of the whole suite, the Debug/Release determinism
# check and the short fuzzing runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh all
jobs=$(nproc)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DCONVCAST_CHECKED_TABLES=ON -DCONVCAST_BUILD_BENCH=ON \
  -DCONVCAST_WERROR=ON -DCONVCAST_SYSTEM_MATH=OFF >/dev/null
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"
echo "=== python"
CONVCAST_BINARY=$PWD/build-test/convcast bash python/test.sh -q
echo "=== web"
CONVCAST_BINARY=$PWD/build-test/convcast bash web/test.sh
for step in system_math sanitize determinism fuzz; do
  if [ -f ".ci/$step.sh" ]; then
    echo "=== $step"
    bash ".ci/$step.sh"
  fi
done
echo "all tests passed"
