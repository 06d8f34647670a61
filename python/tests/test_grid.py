"""convcast.run_grid on a Dask LocalCluster against `convcast grid`, and the
same field as GRIB and as netCDF (made here with cfgrib and xarray) giving
the same OUT.nc."""

import os
import subprocess
import warnings

import numpy as np
import pytest

import convcast
from conftest import ROOT

xr = pytest.importorskip("xarray")
pytest.importorskip("cfgrib")
distributed = pytest.importorskip("distributed")
with warnings.catch_warnings():
    # Debian's netCDF4 warns of numpy's ABI once, when imported; not of a file.
    warnings.simplefilter("ignore", RuntimeWarning)
    pytest.importorskip("netCDF4")

GFS = ROOT / "tests" / "data" / "grids" / "gfs_2p5deg.grib2"
BINARY = os.environ.get("CONVCAST_BINARY")
REGION = dict(latitude=slice(-25, -35), longitude=slice(15, 30))  # 5 x 7 points over southern Africa
REGION_OPTION = "-35,-25,15,30"


def open_gfs():
    """The GRIB file as cfgrib gives it: the levels and the surface fields merged."""
    def part(**keys):
        ds = xr.open_dataset(GFS, engine="cfgrib", backend_kwargs={"filter_by_keys": keys, "indexpath": ""})
        return ds.drop_vars([c for c in ("surface", "heightAboveGround") if c in ds.coords])
    return xr.merge([part(typeOfLevel="isobaricInhPa"), part(typeOfLevel="surface"),
                     part(typeOfLevel="heightAboveGround", level=2), part(typeOfLevel="heightAboveGround", level=10)],
                    compat="override")


def convcast_grid(source, out, *options):
    run = subprocess.run([BINARY, "grid", str(source), "-o", str(out), "-q", "-j", "2"] + list(options),
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # opens without a warning
        return xr.open_dataset(out).load()


def assert_same(a, b, names):
    for name in names:
        x, y = np.asarray(a[name], dtype=np.float32), np.asarray(b[name], dtype=np.float32)
        np.testing.assert_array_equal(x, y, err_msg=name)


@pytest.mark.skipif(not BINARY, reason="needs the convcast program (CONVCAST_BINARY)")
def test_run_grid_on_a_local_cluster_equals_convcast_grid(tmp_path):
    program = convcast_grid(GFS, tmp_path / "out.nc", "--region", REGION_OPTION)
    ds = open_gfs().sel(**REGION).chunk({"latitude": 2, "longitude": 4})
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster):
        result = convcast.run_grid(ds)
        assert result["cloud_top_height"].chunks is not None  # lazy, one task per chunk
        result = result.compute()
    assert result.sizes == program.sizes
    names = [n for n, _, _ in convcast._convcast.grid_variables()]
    assert_same(result, program, names)
    assert int((program.thunderstorm == 1).sum()) > 0  # a field with storms, not only empty columns


@pytest.mark.skipif(not BINARY, reason="needs the convcast program (CONVCAST_BINARY)")
def test_the_field_as_netcdf_gives_the_same_output_as_the_grib_file(tmp_path):
    copy = tmp_path / "gfs.nc"
    open_gfs().sel(**REGION).to_netcdf(copy)
    from_grib = convcast_grid(GFS, tmp_path / "a.nc", "--region", REGION_OPTION)
    from_netcdf = convcast_grid(copy, tmp_path / "b.nc")
    names = [n for n, _, _ in convcast._convcast.grid_variables()]
    assert_same(from_grib, from_netcdf, names)
    assert from_netcdf.attrs["input_format"] == "netCDF"
