#!/usr/bin/env bash
# Makes the cut-down grids of this folder from the three published files (see
# README.md), with ecCodes' tools (Debian: libeccodes-tools) and xarray:
#   bash tests/data/grids/make_grids.sh FOLDER_OF_THE_ORIGINALS
set -euo pipefail
src=${1:?usage: make_grids.sh FOLDER (holding gfs.t12z.pgrbf120.2p5deg.grib2, eta.grb, GFS_test.nc)}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
levels=100/150/200/250/300/400/500/600/700/800/850/900/950/1000
# GFS 2.5 degrees, global: 14 of its 26 levels, the fields the grid reads.
grib_copy -w typeOfLevel=isobaricInhPa,shortName=t/gh/r/u/v,level=$levels "$src/gfs.t12z.pgrbf120.2p5deg.grib2" "$work/a"
grib_copy -w shortName=sp/orog/2t/2r/10u/10v "$src/gfs.t12z.pgrbf120.2p5deg.grib2" "$work/b"
cat "$work/a" "$work/b" > "$here/gfs_2p5deg.grib2"
# Eta on its Lambert grid: every level of the fields read, repacked with
# CCSDS (lossless here: grib_get_data gives the same values as the original).
grib_copy -w typeOfLevel=isobaricInhPa,shortName=t/gh/r/u/v "$src/eta.grb" "$work/c"
grib_copy -w shortName=sp/orog/2t/2r/10u/10v "$src/eta.grb" "$work/d"
cat "$work/c" "$work/d" > "$work/e"
grib_set -r -s packingType=grid_ccsds "$work/e" "$here/eta_lambert.grib2"
# GFS 1-degree analysis (netCDF): 35-55 N, 255-280 E, the variables on levels.
/usr/bin/python3 - "$src/GFS_test.nc" "$here/gfs_analysis.nc" <<'PY'
import sys
import xarray as xr
ds = xr.open_dataset(sys.argv[1], mask_and_scale=False)
names = ["Temperature_isobaric", "Geopotential_height_isobaric", "Relative_humidity_isobaric",
         "u-component_of_wind_isobaric", "v-component_of_wind_isobaric"]
out = ds[names].sel(lat=slice(55, 35), lon=slice(255, 280))
out.attrs = {"history": "cut from GFS_test.nc (MetPy test data, BSD-3) by tests/data/grids/make_grids.sh"}
out.to_netcdf(sys.argv[2], format="NETCDF3_64BIT")
PY
ls -l "$here"
