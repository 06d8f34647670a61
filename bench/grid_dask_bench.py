"""The speed-up of convcast.run_grid on a Dask LocalCluster of 1, 2 and 4
worker processes (one thread each): the GFS 2.5-degree global field of
tests/data/grids, every STEP-th point, chunked by rows of latitude.

    build-python/venv/bin/python bench/grid_dask_bench.py [STEP]   (default 2)

Prints workers, columns, seconds (the best of two runs) and the speed-up over
one worker. Run it after python/test.sh has installed the package."""

import sys
import time
import warnings
from pathlib import Path

import distributed
import xarray as xr

import convcast

ROOT = Path(__file__).resolve().parent.parent
GFS = ROOT / "tests" / "data" / "grids" / "gfs_2p5deg.grib2"


def open_gfs():
    def part(**keys):
        ds = xr.open_dataset(GFS, engine="cfgrib", backend_kwargs={"filter_by_keys": keys, "indexpath": ""})
        return ds.drop_vars([c for c in ("surface", "heightAboveGround") if c in ds.coords])
    return xr.merge([part(typeOfLevel="isobaricInhPa"), part(typeOfLevel="surface"),
                     part(typeOfLevel="heightAboveGround", level=2), part(typeOfLevel="heightAboveGround", level=10)],
                    compat="override")


def main():
    step = int(sys.argv[1]) if len(sys.argv) > 1 else 2
    warnings.simplefilter("ignore")
    ds = open_gfs().isel(latitude=slice(None, None, step), longitude=slice(None, None, step)).load()
    columns = ds.sizes["latitude"] * ds.sizes["longitude"]
    chunked = ds.chunk({"latitude": 4})
    print(f"{'workers':>8} {'columns':>8} {'seconds':>8} {'speed-up':>9}")
    base = None
    for workers in (1, 2, 4):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      dashboard_address=None, silence_logs=40) as cluster, \
                distributed.Client(cluster):
            best = None
            for _ in range(2):
                start = time.perf_counter()
                convcast.run_grid(chunked).compute()
                elapsed = time.perf_counter() - start
                best = elapsed if best is None else min(best, elapsed)
        base = base or best
        print(f"{workers:>8} {columns:>8} {best:>8.2f} {base / best:>9.2f}")


if __name__ == "__main__":
    main()
