#!/usr/bin/env bash
# The throughput of 'convcast grid': columns per second of the GFS 2.5-degree
# global field (tests/data/grids/gfs_2p5deg.grib2) with 1, 2, 4 and all
# cores, and the speed-up over one core.
#   bash bench/grid_bench.sh [CONVCAST] [STEP]     (STEP: every STEP-th point; default 1, all 10 512)
set -euo pipefail
cd "$(dirname "$0")/.."
convcast=${1:-build-test/convcast}
step=${2:-1}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cores=$(nproc)
base=""
printf '%8s %10s %10s %14s %9s\n' threads columns seconds "columns/s" speed-up
for j in 1 2 4 "$cores"; do
  [ "$j" -le "$cores" ] || continue
  line=$("$convcast" grid tests/data/grids/gfs_2p5deg.grib2 -o "$out/gfs.nc" --step "$step" -j "$j" 2>&1 |
         grep -o '[0-9]* of [0-9]* columns, [0-9.]* columns/s' | tail -1)
  columns=$(echo "$line" | awk '{print $3}')
  rate=$(echo "$line" | awk '{print $5}')
  [ -n "$base" ] || base=$rate
  printf '%8s %10s %10.1f %14s %9.2f\n' "$j" "$columns" "$(echo "$columns / $rate" | bc -l)" "$rate" "$(echo "$rate / $base" | bc -l)"
done
