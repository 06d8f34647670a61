#!/usr/bin/env bash
# The worked example of docs/verify.md: the supercell part of the SARS
# database (its table sars_supercell.txt and its folder soundings/) imported,
# run and verified, significant tornadoes (CAT 2) against non-tornadic
# supercells (CAT 0).
#
#   bash scripts/verify_sars.sh SARS_FOLDER [OUT_FOLDER] [CONVCAST]
#
# OUT_FOLDER (default build-sars) gets cases/ (one case folder per event that
# has a sounding), summary.csv, observed.csv, verify.txt, verify.json and
# verify.svg. CONVCAST defaults to build-test/convcast, else build/convcast.
set -euo pipefail
sars=${1:?usage: bash scripts/verify_sars.sh SARS_FOLDER [OUT_FOLDER] [CONVCAST]}
out=${2:-build-sars}
convcast=${3:-}
if [ -z "$convcast" ]; then
  for candidate in build-test/convcast build/convcast; do
    [ -x "$candidate" ] && convcast=$PWD/$candidate && break
  done
fi
[ -x "$convcast" ] || { echo "verify_sars.sh: no convcast program; build it or name it" >&2; exit 1; }
[ -f "$sars/sars_supercell.txt" ] && [ -d "$sars/soundings" ] ||
  { echo "verify_sars.sh: $sars: expected sars_supercell.txt and soundings/" >&2; exit 1; }
mkdir -p "$out/cases"

# The soundings: a file's event is its first eight characters and its
# station (the extension), in capitals: 00010319f0.gwo is 00010319.GWO. Of
# two files for one event, the first in the listing is taken.
declare -A seen=()
pairs=()
while IFS= read -r file; do
  name=$(basename "$file")
  station=${name##*.}
  key="${name:0:8}.${station^^}"
  [ -n "${seen[$key]:-}" ] && continue
  seen[$key]=1
  pairs+=("$key" "$file")
  # Model analyses (RUC) have f0, m_ or i_ in their names; the others are observed.
  case "$name" in *f0* | *m_* | *i_*) kind=analysis ;; *) kind=observed ;; esac
  echo "$key $kind"
done > "$out/sounding_kinds.txt" < <(find "$sars/soundings" -maxdepth 1 -type f | LC_ALL=C sort)
# The observations: the table's events (tab-separated after a header of
# blanks) as CSV, keyed by the table's name of the event (YYMMDDHH.STN). A
# name the table gives twice (two storms at one place and time) is kept once,
# its first row, with the first of its soundings below.
# The column "sounding" says whether the event's sounding is a model analysis
# or observed (empty without a sounding).
awk -F'\t' 'BEGIN { OFS = ","; print "case,cat,db_ml_cape,db_srh_0_1,db_stp,db_srh_0_3,sounding" }
  FILENAME != ARGV[2] { split($0, f, " "); kind[f[1]] = f[2]; next }
  FNR > 1 && NF >= 15 && !seen[$1]++ { print $1, $2, $4, $7, $9, $15, kind[$1] }
  FNR > 1 && NF >= 15 && seen[$1] == 2 { print "verify_sars.sh: " $1 " is in the table twice: its first row taken" > "/dev/stderr" }' \
  "$out/sounding_kinds.txt" "$sars/sars_supercell.txt" > "$out/observed.csv"

printf '%s\0%s\0' "${pairs[@]}" |
  xargs -0 -n 2 -P 4 sh -c '[ -f "$1/$3/input.dat" ] || "$2" init "$1/$3" --from "$4" --force >/dev/null 2>&1 ||
    echo "not imported: $4" >&2' sh "$out/cases" "$convcast" || true

find "$out/cases" -mindepth 1 -maxdepth 1 -type d | LC_ALL=C sort > "$out/case_list.txt"
"$convcast" run --cases "$out/case_list.txt" -j 4 --quiet --summary "$out/summary.csv" > "$out/run.txt" || true

# The database's STP first: the other areas are compared with its own.
forecasts=(--forecast db_stp --forecast thunderstorm --forecast cloud_top_km --forecast updraft_ms
           --forecast stp --forecast scp --forecast srh_0_1_m2s2 --forecast db_srh_0_1
           --forecast srh_0_3_m2s2 --forecast ml_cape_jkg --forecast db_ml_cape --forecast ship
           --forecast "stp>=1")
common=(verify "$out/summary.csv" --observed "$out/observed.csv" --event "cat>=2" --only "cat!=1"
        "${forecasts[@]}" --bootstrap 1000 --seed 1)
"$convcast" "${common[@]}" --svg "$out/verify.svg" --title "SARS supercells: significant tornado (CAT 2) against none (CAT 0)" \
  | tee "$out/verify.txt"
"$convcast" "${common[@]}" --json > "$out/verify.json" 2>/dev/null
# The same on the events whose sounding is a model analysis.
"$convcast" "${common[@]}" --only "sounding=analysis" > "$out/verify_analyses.txt" 2>/dev/null
