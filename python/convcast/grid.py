"""convcast.run_grid: the cloud model and the indices on every column of an
xarray Dataset on pressure levels, chunk by chunk when it is dask-backed.

The Dataset is found by the names xarray gives cfgrib's GRIB fields (t, gh,
r or q or dpt, u, v on ``isobaricInhPa``; sp, orog, t2m, r2/sh2/d2m, u10, v10)
or by CF standard names (air_temperature, geopotential_height or
geopotential, relative_humidity, specific_humidity, dew_point_temperature,
eastward_wind, northward_wind, surface_air_pressure, surface_altitude). The
columns are built as ``convcast grid`` builds them (docs/grid.md): the same
levels left out below the ground, the same dew point, the same outputs.
"""

from typing import Optional

import numpy as np

from . import _convcast

_LEVELS = ("isobaricInhPa", "level", "plev", "pressure_level", "pressure", "lev", "isobaric")
_KINDS = {"relative": 0, "specific": 1, "dew_point": 2}


def _find(ds, names=(), standard_names=()):
    for s in standard_names:
        for name, var in ds.data_vars.items():
            if var.attrs.get("standard_name") == s:
                return ds[name]
    for n in names:
        if n in ds.data_vars:
            return ds[n]
    return None


def _level_dim(var):
    for d in var.dims:
        if d in _LEVELS or str(d).startswith("isobaric"):
            return d
    raise ValueError("the variable %r has no pressure dimension (one of %s)" % (var.name, ", ".join(_LEVELS)))


def _hpa(coord):
    values = np.asarray(coord.values, dtype=float)
    units = str(coord.attrs.get("units", "hPa")).lower()
    return values / 100 if units == "pa" else values


def _kelvin(var):
    values = var.astype(float)
    return values + 273.15 if str(var.attrs.get("units", "K")).lower() in ("c", "degc", "celsius") else values


def run_grid(dataset, settings=None, jobs: int = 1):
    """The outputs of ``convcast grid`` (OUT.nc's variables) for every column of ``dataset``.

    Returns a Dataset on the dataset's horizontal grid. With dask-backed
    variables the columns run chunk by chunk through ``xarray.apply_ufunc``
    (``dask="parallelized"``): on a ``dask.distributed`` cluster the chunks
    are spread over its workers. ``jobs`` is the threads per chunk.
    """
    import xarray as xr

    from . import Settings

    if settings is None:
        settings = Settings()
    ds = dataset
    t = _find(ds, ("t", "ta", "air", "Temperature_isobaric"), ("air_temperature",))
    z = _find(ds, ("gh", "z", "zg", "hgt", "Geopotential_height_isobaric"), ("geopotential_height", "geopotential"))
    if t is None or z is None:
        raise ValueError("the dataset needs a temperature (t) and a geopotential height (gh) or geopotential (z)")
    level = _level_dim(t)
    if z.attrs.get("standard_name") == "geopotential" or z.name == "z" or \
            str(z.attrs.get("units", "")).replace("**", "").replace(" ", "") in ("m2s-2", "m^2/s^2"):
        z = z / 9.80665
    for names, std, kind in ((("r", "rh", "hur", "Relative_humidity_isobaric"), ("relative_humidity",), "relative"),
                             (("q", "hus", "shum"), ("specific_humidity",), "specific"),
                             (("dpt", "td"), ("dew_point_temperature",), "dew_point")):
        humidity = _find(ds, names, std)
        if humidity is not None and level in humidity.dims:
            break
    else:
        raise ValueError("the dataset needs a humidity on its levels: r, q or dpt")
    if kind == "relative" and str(humidity.attrs.get("units", "%")) in ("1", "fraction"):
        humidity = humidity * 100
    u = _find(ds, ("u", "ua", "u-component_of_wind_isobaric"), ("eastward_wind",))
    v = _find(ds, ("v", "va", "v-component_of_wind_isobaric"), ("northward_wind",))
    # The levels, lowest first (highest pressure).
    pressures = _hpa(t[level])
    order = np.argsort(-pressures)
    t = _kelvin(t).isel({level: order})
    z = z.astype(float).reindex({level: t[level].values}) if level in z.dims else z
    humidity = humidity.astype(float).reindex({level: t[level].values})
    if kind == "dew_point":
        humidity = _kelvin(humidity)
    winds = u is not None and v is not None and level in u.dims and level in v.dims
    sample = t.isel({level: 0}, drop=True)

    def surface(names, std=()):
        var = _find(ds, names, std)
        if var is None or level in var.dims:
            return xr.full_like(sample, np.nan)
        return var.astype(float)

    sp = surface(("sp", "ps"), ("surface_air_pressure",))
    orog = surface(("orog",), ("surface_altitude",))
    t2 = surface(("t2m", "2t"))
    h2_kind = 0
    h2 = None
    for names, k in ((("r2", "2r"), 0), (("sh2", "2sh"), 1), (("d2m", "2d"), 2)):
        if _find(ds, names) is not None:
            h2, h2_kind = surface(names), k
            break
    if h2 is None:
        h2 = xr.full_like(sample, np.nan)
    u10 = surface(("u10", "10u"))
    v10 = surface(("v10", "10v"))
    levels_hpa = np.asarray(pressures[order], dtype=float)
    values = list(settings._values)
    names = [name for name, _, _ in _convcast.grid_variables()]

    def columns(t_, z_, h_, u_, v_, sp_, orog_, t2_, h2_, u10_, v10_):
        shape = t_.shape[:-1]
        n = int(np.prod(shape)) if shape else 1
        flat = lambda a: np.ascontiguousarray(np.asarray(a, dtype=float).reshape(n, len(levels_hpa)))
        surf = np.stack([np.asarray(a, dtype=float).reshape(n) for a in (sp_, orog_, t2_, h2_, u10_, v10_, sp_)], axis=1)
        out = _convcast.grid_columns(levels_hpa, flat(t_), flat(z_), flat(h_), _KINDS[kind],
                                     flat(u_) if winds else np.empty(0), flat(v_) if winds else np.empty(0),
                                     np.ascontiguousarray(surf), h2_kind, values, jobs)
        return tuple(out[name].reshape(shape) for name in names)

    core = [[level]] * 5 + [[]] * 6
    wind_u = u.astype(float).reindex({level: t[level].values}) if winds else t
    wind_v = v.astype(float).reindex({level: t[level].values}) if winds else t
    results = xr.apply_ufunc(columns, t, z, humidity, wind_u, wind_v, sp, orog, t2, h2, u10, v10,
                             input_core_dims=core, output_core_dims=[[]] * len(names),
                             dask="parallelized", output_dtypes=[float] * len(names))
    out = xr.Dataset()
    for (name, long_name, units), result in zip(_convcast.grid_variables(), results):
        result = result.drop_vars([c for c in result.coords if c not in result.dims and c not in sample.coords],
                                  errors="ignore")
        if name == "outcome":
            result = result.astype(np.int8)
        result.attrs = {"long_name": long_name}
        if units:
            result.attrs["units"] = units
        out[name] = result
    out.attrs = {"Conventions": "CF-1.8", "source": "convcast " + _convcast.version(),
                 "title": "convcast: the cloud model and the indices on every column of a grid"}
    return out
