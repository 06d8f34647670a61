#!/usr/bin/env bash
# Builds convcast and runs it on the bundled example case (a deep-storm
# sounding, Norman, Oklahoma, 17 June 1997 00 UTC) in a scratch copy, then
# shows the report and the error log in the terminal's encoding.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh program
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCONVCAST_SYSTEM_MATH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target convcast >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/oun_19970617_00z/in_settings.dat examples/oun_19970617_00z/input.dat "$work"/
(cd "$work" && "$OLDPWD/build/convcast")
echo "--- output.dat"
iconv -f CP1251 -t UTF-8 "$work/output.dat" | tr -d '\r'
echo "--- error.log"
iconv -f CP1251 -t UTF-8 "$work/error.log" | tr -d '\r'
