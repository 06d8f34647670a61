#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into OUT/<target>/: the small
# hand-made seeds of fuzz/corpus/, and seeds made from the example case and
# the observed soundings of tests/data/soundings/. Long soundings are thinned
# to about 100 levels (every k-th line, the first and the last kept) so that
# the seeds stay small.
#
#   bash fuzz/make_seeds.sh OUT
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: fuzz/make_seeds.sh OUT}
example=examples/oun_19970617_00z
max_lines=100

for target in fuzz/corpus/*/; do
  name=$(basename "$target")
  mkdir -p "$out/$name"
  cp "$target"* "$out/$name/"
done
mkdir -p "$out/fuzz_settings" "$out/fuzz_sounding" "$out/fuzz_run"

shorten() {
  local lines step
  lines=$(wc -l <"$1")
  step=$(( (lines + max_lines - 1) / max_lines ))
  awk -v step="$step" -v last="$lines" 'NR == 1 || NR == last || (NR - 1) % step == 0' "$1"
}

# The example settings with entry 15 (step_count, value on line 45) set to $1:
# the run target skips the example's 1800 steps of 81 levels as too slow.
settings_with_steps() {
  awk -v steps="$1" 'NR == 45 { sub(/^[0-9]+/, steps) } { print }' "$example/in_settings.dat"
}

cp "$example/in_settings.dat" "$out/fuzz_settings/example"
settings_with_steps 20 >"$out/fuzz_settings/example_20_steps"

for case in "$example" tests/data/soundings/*/; do
  case=${case%/}
  [ -f "$case/input.dat" ] || continue
  name=$(basename "$case")
  shorten "$case/input.dat" >"$out/fuzz_sounding/$name"
  { settings_with_steps 20; printf '@@@@'; cat "$out/fuzz_sounding/$name"; } >"$out/fuzz_run/$name"
done
# Without the separator the run target takes the input as input.dat.
cp "$out/fuzz_sounding/oun_19970617_00z" "$out/fuzz_run/sounding_only"

# The importers: every source file in a text format the importer reads (not
# the recorded web answers, source.yaml, nor the R data files). The netCDF
# target starts from the small hand-made files of fuzz/corpus/ (the ARM files
# of tests/data are 100 kB each).
mkdir -p "$out/fuzz_import" "$out/fuzz_import_netcdf"
for source in tests/data/soundings/*/source.txt tests/data/soundings/*/source.json tests/data/soundings/*/extracted.*; do
  [ -f "$source" ] || continue
  cp "$source" "$out/fuzz_import/$(basename "$(dirname "$source")")_$(basename "$source")"
done
