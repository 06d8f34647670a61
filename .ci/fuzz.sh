#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, range-checked level tables), replays the saved
# inputs of fuzz/regressions/, then fuzzes every target for FUZZ_SECONDS
# seconds (60 by default), FUZZ_JOBS targets at a time (the number of cores
# by default). Fails on any crash, sanitizer report, broken property, timeout
# or running out of memory, and says how to replay the input.
#
#   bash .ci/fuzz.sh                      from the project root
#   FUZZ_SECONDS=600 bash .ci/fuzz.sh     a longer run; the corpus in
#                                         build-fuzz/corpus/ grows from run to run
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
timeout=${FUZZ_TIMEOUT:-25}    # seconds for one input before it counts as a hang
build=build-fuzz
build_jobs=$(nproc)
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

fail() {
  echo "fuzz: $*" >&2
  exit 1
}
show_log() {  # the end of a log, where a failure is described
  echo "---- $1 (last 60 lines)" >&2
  tail -n 60 "$1" >&2
  echo "----" >&2
}

mkdir -p "$build"
# Warnings are not errors here: under the instrumentation of the sanitizers
# and of the coverage clang cannot vectorize the loops marked
# CONVCAST_INDEPENDENT_LEVELS, and says so (-Wpass-failed=transform-warning).
if ! { cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCONVCAST_FUZZ=ON -DCONVCAST_BUILD_TESTS=OFF -DCONVCAST_SYSTEM_MATH=OFF \
         -DCONVCAST_CHECKED_TABLES=ON -DCONVCAST_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       mapfile -t targets <"$build/fuzz/targets.txt" &&
       cmake --build "$build" -j"$build_jobs" --target "${targets[@]}"; } >"$build/build.log" 2>&1; then
  show_log "$build/build.log"
  fail "the fuzz targets do not build"
fi

rm -rf "$build/seeds" "$build/logs" "$build/artifacts"
mkdir -p "$build/logs"
bash fuzz/make_seeds.sh "$build/seeds"

# The netCDF library (not ours) allocates what a header declares: let an
# allocation that cannot be served fail as it would without the sanitizer,
# so that the reader sees the library's error.
asan_options_for() {
  local options=${ASAN_OPTIONS:-}
  [ "$1" = fuzz_import_netcdf ] && options=allocator_may_return_null=1${options:+:$options}
  echo "$options"
}

# Saved inputs of faults found earlier: each must now pass.
for target in "${targets[@]}"; do
  dir=fuzz/regressions/$target
  [ -d "$dir" ] || continue
  log=$build/logs/$target.regressions.log
  if ! ASAN_OPTIONS=$(asan_options_for "$target") "$build/fuzz/$target" -runs=1 -timeout="$timeout" "$dir"/* \
       >"$log" 2>&1; then
    show_log "$log"
    fail "$target fails on a saved input of fuzz/regressions/$target (see above)"
  fi
done

run_target() {
  local target=$1
  local options=(-max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$build/artifacts/$target/")
  [ -f "fuzz/dict/$target.dict" ] && options+=(-dict="fuzz/dict/$target.dict")
  [ "$target" = fuzz_import_netcdf ] || [ "$target" = fuzz_grid ] && options+=(-malloc_limit_mb=1048576)
  local asan_options
  asan_options=$(asan_options_for "$target")
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target" "$build/seeds/$target"
  local status=0
  ASAN_OPTIONS=$asan_options "$build/fuzz/$target" "${options[@]}" "$build/corpus/$target" "$build/seeds/$target" \
    >"$build/logs/$target.log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$target.status"
}

running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
  [ "$(cat "$build/logs/$target.status" 2>/dev/null)" = 0 ] && continue
  failed+=("$target")
  show_log "$build/logs/$target.log"
  for artifact in "$build/artifacts/$target"/*; do
    [ -f "$artifact" ] || continue
    echo "fuzz: $target: input saved as $artifact; replay it with: $build/fuzz/$target $artifact" >&2
  done
done
[ ${#failed[@]} -eq 0 ] || fail "failed: ${failed[*]}"
