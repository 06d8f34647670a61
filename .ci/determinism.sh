#!/usr/bin/env bash
# The plain run writes the same bytes whatever the build and however often it
# runs: builds convcast as Debug (build-debug) and as Release (build-release),
# warnings as errors, runs every sounding of tests/data/soundings/ with the
# example settings once with the Debug binary and twice with the Release one,
# as many at a time as there are cores, and compares output.dat, error.log and
# fort.99 of the three runs byte for byte, with the exit status and the console
# text. Fails on any difference.
#
#   bash .ci/determinism.sh        from the project root
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)   # for the builds and for the runs
settings=examples/oun_19970617_00z/in_settings.dat
work=build-release/determinism
run_timeout=600   # seconds; a run that takes longer counts as a hang

fail() {
  echo "determinism: $*" >&2
  exit 1
}

build() {  # build(dir, type)
  mkdir -p "$1"
  if ! { cmake -S . -B "$1" -DCMAKE_BUILD_TYPE="$2" -DCONVCAST_BUILD_TESTS=OFF -DCONVCAST_WERROR=ON -DCONVCAST_SYSTEM_MATH=OFF &&
         cmake --build "$1" -j"$jobs" --target convcast; } >"$1/build.log" 2>&1; then
    tail -n 60 "$1/build.log" >&2
    fail "the $2 build fails (log: $1/build.log)"
  fi
}
build build-debug Debug
build build-release Release

cases=()
for sounding in tests/data/soundings/*/input.dat; do
  cases+=("$(basename "$(dirname "$sounding")")")
done
[ ${#cases[@]} -gt 0 ] || fail "no soundings in tests/data/soundings"

# run_case(binary, label, case): the plain run in a fresh folder of its own.
run_case() {
  local binary=$1 folder=$work/$2/$3
  rm -rf "$folder"
  mkdir -p "$folder"
  cp "$settings" "$folder/in_settings.dat"
  cp "tests/data/soundings/$3/input.dat" "$folder/input.dat"
  local status=0
  (cd "$folder" && timeout "$run_timeout" "$binary" >console.out 2>console.err) || status=$?
  echo "$status" >"$folder/exit_status"
}

rm -rf "$work"
running=0
for label in debug release-1 release-2; do
  case $label in
    debug) binary=$PWD/build-debug/convcast ;;
    *) binary=$PWD/build-release/convcast ;;
  esac
  for name in "${cases[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    run_case "$binary" "$label" "$name" &
    running=$((running + 1))
  done
done
wait

differences=0
for name in "${cases[@]}"; do
  status=$(cat "$work/release-1/$name/exit_status")
  if [ "$status" = 124 ]; then
    echo "determinism: $name: the Release run took longer than ${run_timeout} s" >&2
    differences=$((differences + 1))
  fi
  for file in output.dat error.log fort.99 exit_status console.out console.err; do
    for other in debug release-2; do
      a=$work/release-1/$name/$file
      b=$work/$other/$name/$file
      if [ -e "$a" ] && [ -e "$b" ]; then
        cmp -s "$a" "$b" && continue
        echo "determinism: $name: $file differs between release-1 and $other: $(cmp "$a" "$b" 2>&1 | head -n 1)" >&2
      elif [ -e "$a" ] || [ -e "$b" ]; then
        echo "determinism: $name: $file is written by only one of release-1 and $other" >&2
      else
        continue
      fi
      differences=$((differences + 1))
    done
  done
done
[ "$differences" -eq 0 ] || fail "$differences differences (the runs are in $work)"
