"""convcast: a forecast of deep convection from one radiosonde sounding.

A one-column, time-dependent model of a growing convective cloud with bulk
warm and cold microphysics runs on the sounding and reports the highest
cloud top, the thickest cloud, the strongest updraft, the layers of dangerous
and especially dangerous hail, and whether a thunderstorm is forecast. The
results are those of the ``convcast`` program's plain run, byte for byte.

    >>> import convcast
    >>> sounding = convcast.import_sounding("oun_19990504_00z.txt")   # a Wyoming page
    >>> forecast = convcast.run(sounding, convcast.Settings(cloud_radius_m=2500))
    >>> forecast.max_top_height_km, forecast.thunderstorm

Units are in the names: ``_hpa`` hPa, ``_c`` degrees Celsius, ``_k`` K,
``_m`` m, ``_km`` km, ``_s`` s, ``_min`` minutes, ``_ms`` m/s, ``_g_m3``
g/m³, ``_mm`` mm, ``_gcm3`` g/cm³. Heights are above the lowest level of the
sounding.

Unusable input raises :class:`InputError` (a ``ValueError``) with the message
that the program prints, and the notes it prints before it in ``notes``;
files that cannot be read raise ``OSError``. The notes of a run that completed
("the sounding ends at 9.24 km (300 hPa), below the model's top ...") are the
forecast's ``notes``. Messages and notes name the sounding as it came: its
file, the ``name`` given, or "<sounding built in memory>".
"""

from __future__ import annotations

import difflib
import json
import math
import numbers
import operator
import os
import warnings
from collections import namedtuple
from typing import Any, Iterable, Mapping, Optional, Sequence, Union

import numpy as np

from . import _convcast

__all__ = [
    "InputError",
    "Settings",
    "SettingInfo",
    "Sounding",
    "ImportInfo",
    "Forecast",
    "Trace",
    "run",
    "run_many",
    "indices",
    "import_sounding",
    "netcdf_supported",
    "verify",
    "run_grid",
    "__version__",
]

__version__: str = _convcast.version()

InputError = _convcast.InputError
InputError.__module__ = __name__
InputError.__doc__ = (
    "The input cannot be used: a settings file or sounding that cannot be read, a value a setting cannot "
    "hold, a sounding the model refuses, a source with no usable sounding. The message is the one the "
    "program prints after 'convcast: '. A refused run also sets ``message`` (that message alone), "
    "``notes`` (a list of str: the remarks the program prints before it, such as 'the pressures look like "
    "Pa'; the message shows each on a line of its own after 'note: ') and ``log_entries``, the entries of "
    "error.log."
)
InputError.notes = ()  # an error raised before any run has no notes

PathLike = Union[str, "os.PathLike[str]"]

SettingInfo = namedtuple("SettingInfo", "position name integer description")
SettingInfo.__doc__ = """One of the 53 settings of in_settings.dat: its position (1..53), name, whether it
is an integer (a switch, a level or a count) or a real, and what it sets, with its unit."""

_SETTING_LIST = tuple(SettingInfo(*entry) for entry in _convcast.setting_list())
_SETTING_INDEX = {info.name: info.position - 1 for info in _SETTING_LIST}
_DEFAULT_VALUES = tuple(_convcast.default_values())

_INT32 = (-(2 ** 31), 2 ** 31 - 1)


def _setting_value(info: SettingInfo, value: Any) -> Union[int, float]:
    """The value as the setting holds it, or InputError/TypeError."""
    entry = "entry %d (%s)" % (info.position, info.name)
    if isinstance(value, (str, bytes)) or not isinstance(value, (numbers.Real, np.number)):
        raise TypeError("%s: expected a number, got %r" % (entry, value))
    if info.integer:
        try:
            number = operator.index(value)
        except TypeError:
            real = float(value)
            if not math.isfinite(real) or real != math.floor(real):
                raise InputError("%s is %r; expected an integer from -2147483648 to 2147483647" % (entry, value)) from None
            number = int(real)
        if not _INT32[0] <= number <= _INT32[1]:
            raise InputError("%s is %d; expected an integer from -2147483648 to 2147483647" % (entry, number))
        return int(number)
    real = float(value)
    if not math.isfinite(real):
        raise InputError("%s is %r; expected a finite number" % (entry, real))
    return real


def _unknown_setting(name: str) -> TypeError:
    close = difflib.get_close_matches(name, _SETTING_INDEX, n=3)
    hint = "; did you mean %s?" % " or ".join(close) if close else ""
    return TypeError("no setting named %r%s (Settings.fields() lists them)" % (name, hint))


def _path_text(path: PathLike) -> str:
    return os.fsdecode(os.fspath(path))


def _read_bytes(path: PathLike) -> bytes:
    with open(path, "rb") as f:
        return f.read()


def _write_bytes(path: PathLike, data: bytes) -> None:
    """Writes the whole file through a temporary file renamed over it."""
    target = os.fspath(path)
    temporary = "%s.tmp-%d" % (target, os.getpid())
    try:
        with open(temporary, "wb") as f:
            f.write(data)
        os.replace(temporary, target)
    finally:
        if os.path.exists(temporary):
            os.remove(temporary)


class Settings:
    """The 53 run settings of in_settings.dat, each by its name.

    ``Settings()`` holds the example case's values (Norman, Oklahoma, 17 June
    1997: 81 levels of 200 m, 1800 steps of 2 s, a cloud radius of 3000 m);
    keyword arguments change some of them::

        s = convcast.Settings(cloud_radius_m=2500, nz=61)
        s.cloud_radius_m              # 2500.0
        s.replace(dt_s=1.0)           # a new Settings; s is never changed

    Integer settings (switches: 0 off, else on; levels; counts) hold ints
    within 32 bits, the others finite floats. ``Settings.fields()`` gives the
    position, name, kind and description (with unit) of each. Settings are
    immutable, hashable, compare equal by value and pickle.
    """

    __slots__ = ("_values",)

    def __init__(self, **values: Union[int, float]) -> None:
        object.__setattr__(self, "_values", self._changed(_DEFAULT_VALUES, values))

    @staticmethod
    def _changed(base: Sequence[Union[int, float]], changes: Mapping[str, Any]) -> tuple:
        values = list(base)
        for name, value in changes.items():
            index = _SETTING_INDEX.get(name)
            if index is None:
                raise _unknown_setting(name)
            values[index] = _setting_value(_SETTING_LIST[index], value)
        return tuple(values)

    @classmethod
    def _from_values(cls, values: Sequence[Union[int, float]]) -> "Settings":
        if len(values) != len(_SETTING_LIST):
            raise ValueError("expected the 53 values of the settings, got %d" % len(values))
        settings = cls.__new__(cls)
        object.__setattr__(settings, "_values",
                           tuple(_setting_value(info, v) for info, v in zip(_SETTING_LIST, values)))
        return settings

    @classmethod
    def defaults(cls) -> "Settings":
        """The example case's settings (examples/oun_19970617_00z/in_settings.dat)."""
        return cls()

    @staticmethod
    def fields() -> tuple:
        """The 53 settings in file order, as :class:`SettingInfo` (position, name, integer, description)."""
        return _SETTING_LIST

    @classmethod
    def read(cls, path: PathLike) -> "Settings":
        """Reads an in_settings.dat (two comment lines, then the value, for each of the 53 entries).

        Raises InputError with the program's message, naming the file as ``path`` gives it
        ("in_settings.dat:39: entry 13 (nz): found "81.0", expected an integer ..."), and
        OSError when the file cannot be read.
        """
        return cls.from_bytes(_read_bytes(path), _path_text(path))

    @classmethod
    def from_bytes(cls, data: bytes, file_name: str = "in_settings.dat") -> "Settings":
        """Settings from the bytes of an in_settings.dat; ``file_name`` names it in messages."""
        return cls._from_values(_convcast.read_settings(bytes(data), file_name))

    def to_bytes(self) -> bytes:
        """The bytes of in_settings.dat: Windows-1251, CRLF, each value after the example file's two
        comment lines; integers as digits, reals by the shortest text that reads back exactly. For the
        example's values these are the example file's bytes."""
        return _convcast.settings_file_bytes(list(self._values))

    def write(self, path: PathLike) -> None:
        """Writes in_settings.dat (see :meth:`to_bytes`), replacing the file whole."""
        _write_bytes(path, self.to_bytes())

    def replace(self, **changes: Union[int, float]) -> "Settings":
        """A copy with some settings changed: ``s.replace(cloud_radius_m=2500)``."""
        settings = Settings.__new__(Settings)
        object.__setattr__(settings, "_values", self._changed(self._values, changes))
        return settings

    def to_dict(self) -> dict:
        """``{name: value}`` of the 53 settings in file order."""
        return {info.name: value for info, value in zip(_SETTING_LIST, self._values)}

    def __getitem__(self, name: str) -> Union[int, float]:
        index = _SETTING_INDEX.get(name)
        if index is None:
            raise KeyError(name)
        return self._values[index]

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("Settings are immutable: use s.replace(%s=...)" % name)

    def __delattr__(self, name: str) -> None:
        raise AttributeError("Settings are immutable")

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Settings):
            return NotImplemented
        return self._values == other._values

    def __hash__(self) -> int:
        return hash(self._values)

    def __repr__(self) -> str:
        changed = ["%s=%r" % (info.name, value)
                   for info, value, default in zip(_SETTING_LIST, self._values, _DEFAULT_VALUES)
                   if value != default or type(value) is not type(default)]
        return "Settings(%s)" % ", ".join(changed)

    def __reduce__(self):
        return (_settings_from_values, (self._values,))


def _settings_from_values(values):
    return Settings._from_values(values)


def _setting_property(info: SettingInfo) -> property:
    index = info.position - 1
    kind = "int" if info.integer else "float"
    return property(lambda self: self._values[index],
                    doc="%s (%s, entry %d of in_settings.dat)" % (info.description, kind, info.position))


for _info in _SETTING_LIST:
    setattr(Settings, _info.name, _setting_property(_info))
del _info


ImportInfo = namedtuple("ImportInfo",
                        "format description sounding_number sounding_count left_out input_dat wind_dat",
                        defaults=("",))
ImportInfo.__doc__ = """Where an imported sounding came from: the source format ("Wyoming TEXT:LIST", "SPC %RAW%",
"IGRA2", ...), the station and time where the source gives them, which sounding of the source
(from 1) of how many, the levels left out with the reason ("line 57: no dew point"), the
text of input.dat that 'convcast import' writes, and that of wind.dat (empty when the source
gives no winds). :func:`indices` takes the winds from there when it is given none."""


_BUILT_IN_MEMORY = "<sounding built in memory>"
_IMPORTED = "<imported sounding>"


def _levels(values: Any, name: str, sounding_name: str) -> np.ndarray:
    array = np.array(values, dtype=np.float64, copy=True)
    if array.ndim != 1:
        raise InputError("%s: %s must be one value per level (a one-dimensional array), got shape %s"
                         % (sounding_name, name, array.shape))
    array.setflags(write=False)
    return array


class Sounding:
    """An observed sounding: pressure (hPa), temperature (°C) and dew point (°C) of each level,
    level 1 (the lowest) first.

        convcast.Sounding(pressure_hpa=[1000, 850, 700], temperature_c=[25, 15, 5],
                          dew_point_c=[18, 10, -5])

    The arrays are float64 numpy arrays, read-only; the model checks the levels when it runs
    (pressure falling from level to level, dew point not above the temperature, ...).
    ``Sounding.read`` reads an input.dat, :func:`import_sounding` the formats of archives and
    data feeds. ``name`` is how messages and notes name the sounding (default: the file it was
    read or imported from, or "<sounding built in memory>"). Soundings compare equal by their
    levels and pickle.
    """

    __slots__ = ("_pressure_hpa", "_temperature_c", "_dew_point_c", "_source", "_name", "_notes")

    def __init__(self, pressure_hpa: Any, temperature_c: Any, dew_point_c: Any, *,
                 source: Optional[ImportInfo] = None, name: Optional[str] = None) -> None:
        if name is not None and not isinstance(name, str):
            raise TypeError("name: expected a str, got %s" % type(name).__name__)
        shown = name or _BUILT_IN_MEMORY
        p = _levels(pressure_hpa, "pressure_hpa", shown)
        t = _levels(temperature_c, "temperature_c", shown)
        td = _levels(dew_point_c, "dew_point_c", shown)
        if not len(p) == len(t) == len(td):
            raise InputError("%s: the sounding has %d pressures, %d temperatures and %d dew points; "
                             "expected one of each per level" % (shown, len(p), len(t), len(td)))
        for what, values in (("pressure", p), ("temperature", t), ("dew point", td)):
            bad = np.flatnonzero(~np.isfinite(values))
            if bad.size:
                raise InputError("%s: the sounding is unusable: level %d has a %s of %s; expected finite "
                                 "numbers" % (shown, bad[0] + 1, what, values[bad[0]]))
        object.__setattr__(self, "_pressure_hpa", p)
        object.__setattr__(self, "_temperature_c", t)
        object.__setattr__(self, "_dew_point_c", td)
        object.__setattr__(self, "_source", source)
        object.__setattr__(self, "_name", shown)
        object.__setattr__(self, "_notes", ())

    @property
    def pressure_hpa(self) -> np.ndarray:
        """Pressure of each level, hPa, level 1 (the lowest) first."""
        return self._pressure_hpa

    @property
    def temperature_c(self) -> np.ndarray:
        """Temperature of each level, °C."""
        return self._temperature_c

    @property
    def dew_point_c(self) -> np.ndarray:
        """Dew point of each level, °C."""
        return self._dew_point_c

    @property
    def name(self) -> str:
        """How messages and notes name the sounding: the file it was read or imported from, the name
        given, "<imported sounding>" for content imported from bytes, or "<sounding built in memory>"."""
        return self._name

    @property
    def notes(self) -> tuple:
        """The remarks on the reading of the file (an item that ended it, a level cut short), which
        :meth:`read` also warns of; :func:`run` puts them first among the run's notes, as the program
        does on the console."""
        return self._notes

    @property
    def source(self) -> Optional[ImportInfo]:
        """Where :func:`import_sounding` found it (format, station and time, levels left out), or None."""
        return self._source

    @classmethod
    def read(cls, path: PathLike) -> "Sounding":
        """Reads an input.dat as the plain run does: three numbers a level (pressure hPa, temperature °C,
        dew point °C), up to the end of the file or the first item that is not a number; the sounding is
        named by ``path``. How the reading ended, when not at the end of the file, is told in a
        UserWarning ("input.dat:12: found ...") and kept in ``notes``. A line written with decimal commas
        ("962,00 31,60 23,00") raises InputError, as the program refuses the file ("input.dat:1: found
        "962,00", a number with a decimal comma; a decimal point is expected ..."). Raises OSError when
        the file cannot be read."""
        return cls.from_text(_read_bytes(path), _path_text(path))

    @classmethod
    def from_text(cls, text: Union[str, bytes], file_name: str = "input.dat") -> "Sounding":
        """A sounding from the text of an input.dat, named ``file_name`` (see :meth:`read`)."""
        data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
        (p, t, td), notes, decimal_comma = _convcast.read_sounding(data, file_name)
        if decimal_comma:
            raise InputError(decimal_comma)
        for note in notes:
            warnings.warn(note, UserWarning, stacklevel=3)
        sounding = cls(p, t, td, name=file_name)
        object.__setattr__(sounding, "_notes", tuple(notes))
        return sounding

    def to_text(self) -> str:
        """The text of input.dat: "pressure temperature dewpoint" a line, each number by the shortest
        text that reads back exactly."""
        return _convcast.sounding_file_text(self._pressure_hpa, self._temperature_c, self._dew_point_c)

    def write(self, path: PathLike) -> None:
        """Writes input.dat (see :meth:`to_text`), replacing the file whole."""
        _write_bytes(path, self.to_text().encode("ascii"))

    def __len__(self) -> int:
        return len(self._pressure_hpa)

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("a Sounding is immutable: make a new one from its arrays")

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Sounding):
            return NotImplemented
        return (np.array_equal(self._pressure_hpa, other._pressure_hpa)
                and np.array_equal(self._temperature_c, other._temperature_c)
                and np.array_equal(self._dew_point_c, other._dew_point_c))

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        where = ""
        if self._source is not None:
            where = ", " + ", ".join(x for x in (self._source.format, self._source.description) if x)
        if len(self) == 0:
            return "Sounding(no levels%s)" % where
        return "Sounding(%d levels, %g to %g hPa, surface %g °C / dew point %g °C%s)" % (
            len(self), self._pressure_hpa[0], self._pressure_hpa[-1], self._temperature_c[0],
            self._dew_point_c[0], where)

    def __reduce__(self):
        return (_sounding_from_arrays,
                (self._pressure_hpa, self._temperature_c, self._dew_point_c, self._source, self._name,
                 self._notes))


def _sounding_from_arrays(p, t, td, source=None, name=None, notes=()):
    sounding = Sounding(p, t, td, source=None if source is None else ImportInfo(*source), name=name)
    object.__setattr__(sounding, "_notes", tuple(notes))
    return sounding


def import_sounding(source: Union[PathLike, bytes], index: Optional[int] = None, date: Any = None,
                    top_hpa: float = 100.0) -> Sounding:
    """Reads an observed sounding in any format that ``convcast import`` reads, recognised from the
    content: SPC %RAW% (SHARPpy), University of Wyoming TEXT:LIST (the page or its text) and CSV,
    IGRA2 data files, Iowa Environmental Mesonet RAOB JSON, ARM sonde netCDF, and any CSV whose header
    names the pressure, temperature and dew-point columns.

    ``source`` is a path, or the content itself as bytes (a downloaded page). ``index`` takes the
    index-th sounding (from 1) of a source holding several (IGRA2, IEM JSON, a Wyoming page listing
    several); ``date`` the one of that nominal date and hour, "YYYYMMDDHH" or a datetime. Levels with
    pressure below ``top_hpa`` (hPa) are left out, as are levels with a missing value, with the dew
    point above the temperature, or whose pressure is not below that of the last level kept; the
    returned sounding's ``source`` tells which.

    The sounding is named by the path, or "<imported sounding>" for content given as bytes.

    Raises InputError with the message of ``convcast import`` (prefixed by the path) and OSError
    when the file cannot be read.
    """
    if index is not None and date is not None:
        raise InputError("choose the sounding either by index or by date, not both")
    if index is not None:
        index = operator.index(index)
        if index < 1:
            raise InputError("the sounding index counts from 1")
    date_text = ""
    if date is not None:
        date_text = date.strftime("%Y%m%d%H") if hasattr(date, "strftime") else str(date)
    if isinstance(source, (bytes, bytearray, memoryview)):
        content, prefix, name = bytes(source), "", _IMPORTED
    else:
        content, prefix, name = _read_bytes(source), _path_text(source) + ": ", _path_text(source)
    try:
        result = _convcast.import_sounding(content, float(top_hpa), index or 0, date_text)
    except InputError as error:
        raise InputError(prefix + str(error)) from None
    info = ImportInfo(result["format"], result["description"], result["sounding_number"],
                      result["sounding_count"], tuple(result["left_out"]), result["input_dat"],
                      result["wind_dat"])
    p, t, td = result["levels"]
    return Sounding(p, t, td, source=info, name=name)


def netcdf_supported() -> bool:
    """True when ARM sonde netCDF files can be imported (built with the netCDF header)."""
    return bool(_convcast.netcdf_supported())


# ------------------------------------------------------------------ results

_TRACE_LEVEL_FIELDS = {
    "updraft_ms": ("vertical velocity", "m/s"),
    "temperature_excess_k": ("temperature excess over the environment", "K"),
    "cloud_water_g_m3": ("cloud-water content", "g/m3"),
    "rain_g_m3": ("rain content", "g/m3"),
    "hail_g_m3": ("hail content", "g/m3"),
    "hail_mean_radius_mm": ("mean hail radius", "mm"),
}
_TRACE_STEP_FIELDS = {
    "cloud_top_km": ("cloud top after the step", "km"),
    "cloud_base_km": ("cloud base after the step", "km"),
    "max_top_km": ("highest cloud top so far", "km"),
    "max_thickness_km": ("greatest cloud thickness so far", "km"),
    "max_updraft_ms": ("strongest updraft so far", "m/s"),
    "dangerous_hail_bottom_km": ("bottom of the dangerous-hail layer so far (NaN: none yet)", "km"),
    "dangerous_hail_top_km": ("top of the dangerous-hail layer so far (NaN: none yet)", "km"),
    "especially_dangerous_hail_bottom_km": ("bottom of the especially-dangerous-hail layer so far", "km"),
    "especially_dangerous_hail_top_km": ("top of the especially-dangerous-hail layer so far", "km"),
}


def _xarray():
    try:
        import xarray
    except ImportError as error:
        raise ImportError("to_xarray needs xarray (pip install xarray, or Debian's python3-xarray)") from error
    return xarray


class Trace:
    """The time-height section of a run: the model column after every recorded step.

    ``step`` (step numbers) and ``time_min`` (model time at the end of the step, min) have one value a
    recorded step, ``height_km`` one a model level; the fields below are arrays of shape
    (steps, levels):

    - ``updraft_ms``: vertical velocity, m/s
    - ``temperature_excess_k``: cloud minus environment temperature, K
    - ``cloud_water_g_m3``, ``rain_g_m3``, ``hail_g_m3``: water contents, g/m³
    - ``hail_mean_radius_mm``: mean hail radius, mm

    and these one value a step: ``cloud_top_km``, ``cloud_base_km`` (the cloud after the step), and the
    running forecast values ``max_top_km``, ``max_thickness_km``, ``max_updraft_ms``,
    ``dangerous_hail_bottom_km``/``_top_km``, ``especially_dangerous_hail_bottom_km``/``_top_km``
    (NaN while no such layer has formed).
    """

    def __init__(self, arrays: Mapping[str, np.ndarray]) -> None:
        for name, value in arrays.items():
            setattr(self, name, value)

    step: np.ndarray
    time_min: np.ndarray
    height_km: np.ndarray
    updraft_ms: np.ndarray
    temperature_excess_k: np.ndarray
    cloud_water_g_m3: np.ndarray
    rain_g_m3: np.ndarray
    hail_g_m3: np.ndarray
    hail_mean_radius_mm: np.ndarray
    cloud_top_km: np.ndarray
    cloud_base_km: np.ndarray
    max_top_km: np.ndarray
    max_thickness_km: np.ndarray
    max_updraft_ms: np.ndarray
    dangerous_hail_bottom_km: np.ndarray
    dangerous_hail_top_km: np.ndarray
    especially_dangerous_hail_bottom_km: np.ndarray
    especially_dangerous_hail_top_km: np.ndarray

    @property
    def steps(self) -> int:
        """Number of recorded steps."""
        return len(self.step)

    @property
    def levels(self) -> int:
        """Number of model levels."""
        return len(self.height_km)

    def to_xarray(self):
        """An ``xarray.Dataset`` with dimensions ``time_min`` and ``height_km`` (needs xarray)."""
        xr = _xarray()
        data_vars = {}
        for name, (long_name, units) in _TRACE_LEVEL_FIELDS.items():
            data_vars[name] = (("time_min", "height_km"), getattr(self, name), {"long_name": long_name, "units": units})
        for name, (long_name, units) in _TRACE_STEP_FIELDS.items():
            data_vars[name] = (("time_min",), getattr(self, name), {"long_name": long_name, "units": units})
        data_vars["step"] = (("time_min",), self.step, {"long_name": "model step"})
        coords = {
            "time_min": ("time_min", self.time_min, {"long_name": "model time", "units": "min"}),
            "height_km": ("height_km", self.height_km,
                          {"long_name": "height above the lowest sounding level", "units": "km"}),
        }
        return xr.Dataset(data_vars, coords=coords)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Trace):
            return NotImplemented
        names = set(vars(self)) | set(vars(other))
        return all(np.array_equal(getattr(self, n, None), getattr(other, n, None), equal_nan=True) for n in names)

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        return "Trace(%d steps x %d levels)" % (self.steps, self.levels)


_SUMMARY_FIELDS = ("max_top_height_km", "max_thickness_km", "max_updraft_ms", "dangerous_hail_bottom_km",
                   "dangerous_hail_top_km", "especially_dangerous_hail_bottom_km",
                   "especially_dangerous_hail_top_km", "thunderstorm", "freezing_level_km")


class Forecast:
    """What a run gave: the report's values at full precision (the report rounds them to 0.1), the
    report itself, the error log, and the trace when asked for.

    Summary (heights above the lowest sounding level):

    - ``max_top_height_km``: highest cloud top reached in the run, km
    - ``max_thickness_km``: greatest cloud thickness (top minus base), km
    - ``max_updraft_ms``: strongest updraft, m/s
    - ``dangerous_hail_bottom_km``, ``dangerous_hail_top_km``: the layer where the mean hail radius
      reached 0.5 mm, km; None when it never did
    - ``especially_dangerous_hail_bottom_km``, ``especially_dangerous_hail_top_km``: the same for 1 mm
    - ``thunderstorm``: True when a thunderstorm is forecast
    - ``freezing_level_km``: the environment's 0 °C level, km

    The run: ``outcome`` ("completed", or "unstable" when the model state turned non-finite: a report
    not to trust), ``exit_status`` (the program's: 0 or 3), ``message`` (why it was unstable),
    ``notes`` (the remarks the program prints on the console: the sounding's reading notes, values that
    look like Pa or kelvin, adjustments that change nothing, a sounding that ends below the model's top
    "input.dat: the sounding ends at 9.24 km (300 hPa), below the model's top at 16.00 km ...", said more
    strongly when the cloud top reached it, the warnings of error.log counted). Files: ``report_text`` (str), ``report_bytes`` (output.dat, Windows-1251, CRLF),
    ``log_entries`` (the entries of error.log as str), ``error_log_bytes`` (error.log),
    ``profile_bytes`` (fort.99). ``trace``: a :class:`Trace`, or None without ``trace_every``.
    """

    outcome: str
    exit_status: int
    message: str
    notes: tuple
    max_top_height_km: float
    max_thickness_km: float
    max_updraft_ms: float
    dangerous_hail_bottom_km: Optional[float]
    dangerous_hail_top_km: Optional[float]
    especially_dangerous_hail_bottom_km: Optional[float]
    especially_dangerous_hail_top_km: Optional[float]
    thunderstorm: bool
    freezing_level_km: float
    report_text: str
    report_bytes: bytes
    log_entries: tuple
    error_log_bytes: bytes
    profile_bytes: bytes
    trace: Optional[Trace]

    def __init__(self, result: Mapping[str, Any]) -> None:
        for name, value in result.items():
            if name in ("notes", "log_entries"):
                value = tuple(value)
            elif name == "trace" and value is not None:
                value = Trace(value)
            setattr(self, name, value)

    @property
    def summary(self) -> dict:
        """The summary values as a dict (a row of a table: ``pandas.DataFrame([f.summary for f in fs])``)."""
        return {name: getattr(self, name) for name in _SUMMARY_FIELDS}

    def to_xarray(self):
        """The trace as an ``xarray.Dataset`` (dimensions ``time_min``, ``height_km``), with the summary as
        its attributes. Needs a run with ``trace_every`` and xarray."""
        if self.trace is None:
            raise ValueError("this forecast has no trace: run it with trace_every=N")
        dataset = self.trace.to_xarray()
        dataset.attrs.update({name: ("" if value is None else (int(value) if isinstance(value, bool) else value))
                              for name, value in self.summary.items()})
        dataset.attrs["outcome"] = self.outcome
        return dataset

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Forecast):
            return NotImplemented
        mine = {k: v for k, v in vars(self).items() if k != "trace"}
        theirs = {k: v for k, v in vars(other).items() if k != "trace"}
        if self.trace is None or other.trace is None:
            return mine == theirs and self.trace is other.trace
        return mine == theirs and self.trace == other.trace

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        def layer(bottom, top):
            return "%.1f-%.1f km" % (bottom, top) if top is not None else "none"
        return ("Forecast(%s: top %.1f km, thickness %.1f km, updraft %.1f m/s, dangerous hail %s, "
                "especially dangerous hail %s, thunderstorm %s)" % (
                    self.outcome, self.max_top_height_km, self.max_thickness_km, self.max_updraft_ms,
                    layer(self.dangerous_hail_bottom_km, self.dangerous_hail_top_km),
                    layer(self.especially_dangerous_hail_bottom_km, self.especially_dangerous_hail_top_km),
                    "yes" if self.thunderstorm else "no"))


def _forecast_of(result: Mapping[str, Any], sounding: "Sounding") -> Forecast:
    result = dict(result)
    result["notes"] = list(sounding.notes) + list(result["notes"])
    outcome = result["outcome"]
    if outcome == "input error":
        notes = result["notes"]
        error = InputError(result["message"] + "".join("\nnote: " + note for note in notes))
        error.message = result["message"]
        error.notes = notes
        error.log_entries = tuple(result["log_entries"])
        error.outcome = outcome
        error.exit_status = result["exit_status"]
        return error  # type: ignore[return-value]
    if outcome not in ("completed", "unstable"):
        return RuntimeError(result["message"])  # type: ignore[return-value]
    return Forecast(result)


def _trace_every(trace_every: Optional[int]) -> int:
    if trace_every is None:
        return 0
    every = operator.index(trace_every)
    if every < 1:
        raise ValueError("trace_every is the step interval of the trace, 1 or more; got %d" % every)
    return every


def _check_pair(sounding: Any, settings: Any) -> None:
    if not isinstance(sounding, Sounding):
        raise TypeError("expected a convcast.Sounding, got %s" % type(sounding).__name__)
    if not isinstance(settings, Settings):
        raise TypeError("expected convcast.Settings, got %s" % type(settings).__name__)


def run(sounding: Sounding, settings: Optional[Settings] = None, trace_every: Optional[int] = None) -> Forecast:
    """The forecast of ``sounding`` with ``settings`` (default: ``Settings()``, the example case's).

    With ``trace_every=N`` the forecast's ``trace`` holds the column every N steps and at the last
    step. The run releases the interpreter lock, so threads run forecasts side by side.

    Raises InputError with the program's message when the settings or the sounding are unusable
    ("<sounding built in memory>: the sounding is unusable: ..."), the notes found before the stop in
    its ``notes`` and after the message; its ``log_entries`` are the entries of error.log.
    """
    settings = Settings() if settings is None else settings
    _check_pair(sounding, settings)
    result = _convcast.run(sounding._pressure_hpa, sounding._temperature_c, sounding._dew_point_c,
                           sounding._name, list(settings._values), _trace_every(trace_every))
    forecast = _forecast_of(result, sounding)
    if isinstance(forecast, BaseException):
        raise forecast
    return forecast


def indices(sounding: Sounding, settings: Optional[Settings] = None, winds: Any = None) -> dict:
    """The parcel diagnostics and stability indices of ``sounding``, from its levels alone, as a dict.

    Keys: ``surface``, ``mixed_layer`` and ``most_unstable`` (dicts with ``start_pressure_hpa``,
    ``cape_jkg``, ``cin_jkg``, ``lcl_pressure_hpa``, ``lcl_temperature_k``, ``lcl_height_m``,
    ``lfc_pressure_hpa``, ``lfc_height_m``, ``el_pressure_hpa``, ``el_height_m``; the mixed layer
    also ``mean_potential_temperature_k`` and ``mean_mixing_ratio_gkg``), ``lifted_index``,
    ``lifted_index_virtual``, ``showalter_index`` (K), ``k_index``, ``cross_totals``,
    ``vertical_totals``, ``totals_totals``, ``precipitable_water_mm``, ``thickness_1000_500_m``,
    ``freezing_level_m``, ``wet_bulb_zero_m`` (heights in m above the lowest level). A value that
    cannot be had is None. With ``settings`` that adjust the lowest levels, ``adjusted`` holds the
    same for the sounding as the run adjusts it.

    ``winds`` are the sounding's winds: the path of a wind.dat (as ``convcast import`` writes it
    beside input.dat) or rows of (pressure_hpa, height_m, direction_deg, speed_ms), None or NaN
    for a pressure or height not given; by default those that :func:`import_sounding` kept with
    the sounding (``sounding.source.wind_dat``). With winds, ``winds`` (and ``adjusted["winds"]``) holds
    the wind parameters as ``convcast indices --json`` gives them: ``bulk_shear_0_6_ms``,
    ``srh_0_3_m2s2``, ``right_mover_u_ms``, ``effective_srh_m2s2``, ``ship``, ``scp``, ``stp``
    and the others of docs/winds.md.

    Raises InputError with the program's message when the sounding is unusable.
    """
    values = None if settings is None else list(settings._values)
    rows = []
    if winds is None and sounding.source is not None and sounding.source.wind_dat:
        rows = _convcast.read_winds(sounding.source.wind_dat)
    elif isinstance(winds, (str, os.PathLike)):
        rows = _convcast.read_winds(_read_bytes(winds).decode("utf-8", "replace"))
    elif winds is not None:
        for row in winds:
            p, h, d, v = row
            rows.append([float("nan") if p is None else float(p), float("nan") if h is None else float(h),
                         float(d), float(v)])
    return json.loads(_convcast.indices_json(sounding._pressure_hpa, sounding._temperature_c,
                                             sounding._dew_point_c, sounding._name, values, rows))


def run_many(items: Iterable[Union[Sounding, "tuple[Sounding, Settings]"]], jobs: Optional[int] = None,
             trace_every: Optional[int] = None, settings: Optional[Settings] = None,
             return_exceptions: bool = False) -> list:
    """The forecasts of many cases on ``jobs`` threads (default: one per core), in the order of the
    cases. Each item is a ``(sounding, settings)`` pair, or a sounding alone to run with ``settings``
    (default ``Settings()``). The runs release the interpreter lock.

    A case whose input is unusable raises its InputError once all have run (the first in order, with
    ``index``, the case's position, set); with ``return_exceptions=True`` the InputError takes the
    case's place in the list instead.
    """
    default = Settings() if settings is None else settings
    cases = []
    soundings = []
    for item in items:
        sounding, case_settings = (item, default) if isinstance(item, Sounding) else item
        _check_pair(sounding, case_settings)
        soundings.append(sounding)
        cases.append((sounding._pressure_hpa, sounding._temperature_c, sounding._dew_point_c, sounding._name,
                      list(case_settings._values)))
    if jobs is None:
        jobs = 0
    else:
        jobs = operator.index(jobs)
        if jobs < 1:
            raise ValueError("jobs is the number of threads, 1 or more; got %d" % jobs)
    results = [_forecast_of(r, s) for r, s in zip(_convcast.run_many(cases, jobs, _trace_every(trace_every)),
                                                  soundings)]
    if not return_exceptions:
        for index, result in enumerate(results):
            if isinstance(result, BaseException):
                result.index = index
                raise result
    return results


def _verify_columns(forecasts: Any) -> "list[tuple[str, Any]]":
    """(name, values) of each forecast: a mapping, a pandas DataFrame or an
    xarray Dataset by name; one array (or Series, DataArray) as one forecast."""
    if hasattr(forecasts, "data_vars"):  # xarray.Dataset
        return [(str(name), forecasts[name].values) for name in forecasts.data_vars]
    if hasattr(forecasts, "columns") and hasattr(forecasts, "iloc"):  # pandas.DataFrame
        return [(str(name), forecasts[name].to_numpy()) for name in forecasts.columns]
    if isinstance(forecasts, Mapping):
        return [(str(name), values) for name, values in forecasts.items()]
    name = getattr(forecasts, "name", None)
    values = getattr(forecasts, "values", forecasts) if hasattr(forecasts, "dims") else forecasts
    return [(str(name) if name is not None else "forecast", values)]


def _verify_values(values: Any, what: str) -> "tuple[np.ndarray, bool]":
    """The values as floats (NaN where missing: None, NaN, pandas' NA) and
    whether they are yes/no (a boolean array)."""
    if hasattr(values, "to_numpy"):
        values = values.to_numpy()
    array = np.asarray(values)
    if array.ndim != 1:
        raise ValueError(f"{what}: expected a one-dimensional array, found {array.ndim} dimensions")
    if array.dtype == bool:
        return array.astype(float), True
    if array.dtype == object:  # None, pandas.NA or booleans among the values
        present = [v for v in array if not math.isnan(_missing_or_float(v))]
        yes_no = bool(present) and all(isinstance(v, (bool, np.bool_)) for v in present)
        return np.array([_missing_or_float(v) for v in array], dtype=float), yes_no
    try:
        return array.astype(float), False
    except (TypeError, ValueError) as e:
        raise ValueError(f"{what}: expected numbers, yes/no (bool) or missing values (NaN, None): {e}") from None


def _missing_or_float(v: Any) -> float:
    """NaN for None, NaN and pandas.NA (whose comparisons are neither true nor false)."""
    if v is None:
        return math.nan
    try:
        if v != v:
            return math.nan
    except TypeError:
        return math.nan
    return float(v)


def verify(forecasts: Any, observed: Any, *, bootstrap: int = 1000, seed: int = 1, level: float = 0.95,
           common_rows: bool = False) -> dict:
    """Scores forecasts against observed events, as ``convcast verify --json``
    (the same C++ code: the same figures for the same rows and seed).

    ``forecasts``: one array (a numpy array, list, pandas Series or xarray
    DataArray), or several by name (a dict, a pandas DataFrame, an xarray
    Dataset). A boolean array is a yes/no forecast (contingency table, POD,
    FAR, success ratio, POFD, CSI, bias, HSS, PSS, ETS); any other holds
    numbers (ROC curve and area, the threshold of highest PSS; the Brier
    score and reliability table when every value lies in [0, 1]; the ROC area
    minus that of the first numeric forecast, paired). NaN or None marks a
    missing value: that row is counted and left out, never scored as "no".

    ``observed``: the events, True/False or 1/0, NaN or None where unknown.

    Returns a dict: ``rows``, ``events``, ``observation_missing``,
    ``bootstrap``, ``seed``, ``level`` and ``forecasts``, a list with one
    dict per forecast (keys in docs/verify.md); each estimate is a dict of
    ``value``, ``low`` and ``high`` (the bootstrap interval), None where
    undefined."""
    if isinstance(bootstrap, bool) or not isinstance(bootstrap, numbers.Integral) or not 0 <= bootstrap <= 100000:
        raise ValueError(f"bootstrap: expected a whole number from 0 to 100000, found {bootstrap!r}")
    if isinstance(seed, bool) or not isinstance(seed, numbers.Integral) or not 0 <= seed < 2 ** 64:
        raise ValueError(f"seed: expected a whole number from 0 to 2**64-1, found {seed!r}")
    if not 0 < float(level) < 1:
        raise ValueError(f"level: expected a number between 0 and 1, found {level!r}")
    columns = _verify_columns(forecasts)
    if not columns:
        raise ValueError("forecasts: no forecast given")
    names, arrays, kinds = [], [], []
    for name, values in columns:
        array, yes_no = _verify_values(values, f"forecast {name!r}")
        names.append(name)
        arrays.append(array)
        kinds.append(yes_no)
    events, _ = _verify_values(observed, "observed")
    return json.loads(_convcast.verify_json(names, arrays, kinds, events, int(bootstrap), int(seed), float(level),
                                            bool(common_rows)))

from .grid import run_grid  # noqa: E402  (the grid module uses Settings above)
