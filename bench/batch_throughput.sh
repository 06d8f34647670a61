#!/usr/bin/env bash
# Throughput of 'convcast run': the example case copied into many folders
# (1000 by default) in a temporary folder, run with -j 1 and with one worker
# per core, wall times and speed-up printed.
#
# usage: bench/batch_throughput.sh [CONVCAST_BINARY] [CASES]
#   CONVCAST_BINARY  the built program (default: build/convcast of the project)
#   CASES            the number of case folders (default 1000)
set -euo pipefail

project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary=$(realpath "${1:-$project/build/convcast}")
cases=${2:-1000}
example=$project/examples/oun_19970617_00z
cores=$(nproc)

if [[ ! -x $binary ]]; then
    echo "batch_throughput: no program at $binary (build it, or give its path)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for ((i = 1; i <= cases; i++)); do
    folder=$(printf '%s/case_%05d' "$work" "$i")
    mkdir "$folder"
    cp "$example/in_settings.dat" "$example/input.dat" "$folder/"
done

# The plain run of the example, as the reference for every folder's report.
mkdir "$work/reference"
cp "$example/in_settings.dat" "$example/input.dat" "$work/reference/"
(cd "$work/reference" && "$binary" > /dev/null)

# Wall time in seconds of 'convcast run --quiet -j JOBS' on every case folder.
wall_time() {
    local jobs=$1
    local TIMEFORMAT=%R
    local seconds
    seconds=$( { time (cd "$work" && "$binary" run --quiet -j "$jobs" case_* > /dev/null 2> "$work/stderr_$jobs"); } 2>&1 ) || {
        echo "batch_throughput: 'convcast run -j $jobs' failed:" >&2
        cat "$work/stderr_$jobs" >&2
        exit 1
    }
    # Every folder must hold the plain run's report.
    local folder
    for folder in "$work"/case_*; do
        cmp -s "$folder/output.dat" "$work/reference/output.dat" || {
            echo "batch_throughput: $folder/output.dat differs from the plain run's" >&2
            exit 1
        }
    done
    echo "$seconds"
}

serial=$(wall_time 1)
parallel=$(wall_time "$cores")

rate() { awk -v t="$1" -v n="$cases" 'BEGIN { printf "%.1f", n / t }'; }
printf '%-16s %s\n' "cases:" "$cases (copies of examples/oun_19970617_00z)"
printf '%-16s %s\n' "cores (nproc):" "$cores"
printf '%-16s %s s wall, %s cases/s\n' "-j 1:" "$serial" "$(rate "$serial")"
printf '%-16s %s s wall, %s cases/s\n' "-j $cores:" "$parallel" "$(rate "$parallel")"
printf '%-16s %sx\n' "speed-up:" "$(awk -v a="$serial" -v b="$parallel" 'BEGIN { printf "%.2f", a / b }')"
