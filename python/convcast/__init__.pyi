"""Type hints of the convcast package (see convcast/__init__.py for the documentation)."""

import os
from typing import Any, Iterable, NamedTuple, Optional, Sequence, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

PathLike = Union[str, os.PathLike[str]]
ArrayLike = npt.ArrayLike

class InputError(ValueError):
    """Unusable input; the message is the one the program prints after 'convcast: ', followed by the
    notes of a refused run, each on a line of its own after 'note: '."""
    message: str
    notes: list[str]
    log_entries: tuple[str, ...]
    outcome: str
    exit_status: int
    index: int

class SettingInfo(NamedTuple):
    position: int
    name: str
    integer: bool
    description: str

class Settings:
    def __init__(
        self,
        *,
        reserved_01: int = ...,
        reserved_02: int = ...,
        thinning_on: int = ...,
        thinning_min_dp_hpa: float = ...,
        t_adjust_on: int = ...,
        t_surface_c: float = ...,
        t_adjust_top_hpa: float = ...,
        td_adjust_on: int = ...,
        td_surface_c: float = ...,
        td_adjust_top_hpa: float = ...,
        ice_phase_on: int = ...,
        dz_m: float = ...,
        nz: int = ...,
        dt_s: float = ...,
        step_count: int = ...,
        surface_excess_k: float = ...,
        surface_excess_end_min: float = ...,
        surface_cooling_on: int = ...,
        surface_cooling_end_min: float = ...,
        surface_cooling_period_min: float = ...,
        surface_cooling_k: float = ...,
        impulse_bottom_level: int = ...,
        impulse_top_level: int = ...,
        impulse_time_min: float = ...,
        impulse_updraft_ms: float = ...,
        forcing_level: int = ...,
        forcing_accel: float = ...,
        forcing_end_min: float = ...,
        bottom_updraft_ms: float = ...,
        moisture_bottom_level: int = ...,
        moisture_top_level: int = ...,
        moisture_time_min: float = ...,
        cloud_radius_m: float = ...,
        mixing_coefficient: float = ...,
        mixing_thickness_km: float = ...,
        reserved_36: int = ...,
        hail_density_gcm3: float = ...,
        hail_collection_eff: float = ...,
        riming_loss_fraction: float = ...,
        melt_rate_factor: float = ...,
        rain_evap_factor: float = ...,
        hail_evap_factor: float = ...,
        humidity_from_rh: int = ...,
        transfer_step: float = ...,
        transfer_bottom_m: float = ...,
        transfer_top_m: float = ...,
        transfer_fraction: float = ...,
        reserved_48: int = ...,
        band_bottom_m: float = ...,
        band_top_m: float = ...,
        band_start_min: float = ...,
        band_end_min: float = ...,
        band_accel: float = ...,
    ) -> None: ...
    @classmethod
    def defaults(cls) -> Settings: ...
    @staticmethod
    def fields() -> tuple[SettingInfo, ...]: ...
    @classmethod
    def read(cls, path: PathLike) -> Settings: ...
    @classmethod
    def from_bytes(cls, data: bytes, file_name: str = ...) -> Settings: ...
    def to_bytes(self) -> bytes: ...
    def write(self, path: PathLike) -> None: ...
    def replace(
        self,
        *,
        reserved_01: int = ...,
        reserved_02: int = ...,
        thinning_on: int = ...,
        thinning_min_dp_hpa: float = ...,
        t_adjust_on: int = ...,
        t_surface_c: float = ...,
        t_adjust_top_hpa: float = ...,
        td_adjust_on: int = ...,
        td_surface_c: float = ...,
        td_adjust_top_hpa: float = ...,
        ice_phase_on: int = ...,
        dz_m: float = ...,
        nz: int = ...,
        dt_s: float = ...,
        step_count: int = ...,
        surface_excess_k: float = ...,
        surface_excess_end_min: float = ...,
        surface_cooling_on: int = ...,
        surface_cooling_end_min: float = ...,
        surface_cooling_period_min: float = ...,
        surface_cooling_k: float = ...,
        impulse_bottom_level: int = ...,
        impulse_top_level: int = ...,
        impulse_time_min: float = ...,
        impulse_updraft_ms: float = ...,
        forcing_level: int = ...,
        forcing_accel: float = ...,
        forcing_end_min: float = ...,
        bottom_updraft_ms: float = ...,
        moisture_bottom_level: int = ...,
        moisture_top_level: int = ...,
        moisture_time_min: float = ...,
        cloud_radius_m: float = ...,
        mixing_coefficient: float = ...,
        mixing_thickness_km: float = ...,
        reserved_36: int = ...,
        hail_density_gcm3: float = ...,
        hail_collection_eff: float = ...,
        riming_loss_fraction: float = ...,
        melt_rate_factor: float = ...,
        rain_evap_factor: float = ...,
        hail_evap_factor: float = ...,
        humidity_from_rh: int = ...,
        transfer_step: float = ...,
        transfer_bottom_m: float = ...,
        transfer_top_m: float = ...,
        transfer_fraction: float = ...,
        reserved_48: int = ...,
        band_bottom_m: float = ...,
        band_top_m: float = ...,
        band_start_min: float = ...,
        band_end_min: float = ...,
        band_accel: float = ...,
    ) -> Settings: ...
    def to_dict(self) -> dict[str, Union[int, float]]: ...
    def __getitem__(self, name: str) -> Union[int, float]: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    @property
    def reserved_01(self) -> int:
        """Reserved, not used."""

    @property
    def reserved_02(self) -> int:
        """Reserved, not used."""

    @property
    def thinning_on(self) -> int:
        """Thinning of the sounding: 0 off, else on (keeps at most 40 levels for the profile)."""

    @property
    def thinning_min_dp_hpa(self) -> float:
        """Thinning: a level closer than this to its neighbour is dropped, hPa."""

    @property
    def t_adjust_on(self) -> int:
        """Surface temperature adjustment: 0 off, else on."""

    @property
    def t_surface_c(self) -> float:
        """Surface temperature for the adjustment, °C."""

    @property
    def t_adjust_top_hpa(self) -> float:
        """Pressure at which the temperature adjustment fades to zero, hPa."""

    @property
    def td_adjust_on(self) -> int:
        """Surface dew-point adjustment: 0 off, else on."""

    @property
    def td_surface_c(self) -> float:
        """Surface dew point for the adjustment, °C."""

    @property
    def td_adjust_top_hpa(self) -> float:
        """Pressure at which the dew-point adjustment fades to zero, hPa."""

    @property
    def ice_phase_on(self) -> int:
        """Ice phase of the microphysics: 0 off, else on (hail forms only with it)."""

    @property
    def dz_m(self) -> float:
        """Model level spacing, m."""

    @property
    def nz(self) -> int:
        """Number of model levels."""

    @property
    def dt_s(self) -> float:
        """Model time step, s."""

    @property
    def step_count(self) -> int:
        """Number of time steps."""

    @property
    def surface_excess_k(self) -> float:
        """Temperature excess of the lowest level at the start, K."""

    @property
    def surface_excess_end_min(self) -> float:
        """Time at which the initial excess is removed, min."""

    @property
    def surface_cooling_on(self) -> int:
        """Cooling of the lowest level: 0 off, else on."""

    @property
    def surface_cooling_end_min(self) -> float:
        """Last time of the cooling, min."""

    @property
    def surface_cooling_period_min(self) -> float:
        """Period over which the cooling accumulates, min."""

    @property
    def surface_cooling_k(self) -> float:
        """Cooling over the period, K."""

    @property
    def impulse_bottom_level(self) -> int:
        """Lowest level of the updraft impulse."""

    @property
    def impulse_top_level(self) -> int:
        """Highest level of the updraft impulse."""

    @property
    def impulse_time_min(self) -> float:
        """Time of the updraft impulse, min."""

    @property
    def impulse_updraft_ms(self) -> float:
        """Amplitude of the updraft impulse, m/s."""

    @property
    def forcing_level(self) -> int:
        """Level of the constant acceleration."""

    @property
    def forcing_accel(self) -> float:
        """Constant acceleration at that level, m/s²."""

    @property
    def forcing_end_min(self) -> float:
        """Last time of the constant acceleration, min."""

    @property
    def bottom_updraft_ms(self) -> float:
        """Vertical velocity at the lowest level, m/s."""

    @property
    def moisture_bottom_level(self) -> int:
        """Lowest level of the moisture impulse."""

    @property
    def moisture_top_level(self) -> int:
        """Highest level of the moisture impulse."""

    @property
    def moisture_time_min(self) -> float:
        """Time of the moisture impulse, min."""

    @property
    def cloud_radius_m(self) -> float:
        """Cloud radius, m."""

    @property
    def mixing_coefficient(self) -> float:
        """Lateral mixing coefficient (entrainment 2 x coefficient / radius)."""

    @property
    def mixing_thickness_km(self) -> float:
        """Cloud thickness above which the mixing weakens, km."""

    @property
    def reserved_36(self) -> int:
        """Reserved, not used."""

    @property
    def hail_density_gcm3(self) -> float:
        """Hail density, g/cm³."""

    @property
    def hail_collection_eff(self) -> float:
        """Collection efficiency of cloud droplets by hail."""

    @property
    def riming_loss_fraction(self) -> float:
        """Fraction lost in riming."""

    @property
    def melt_rate_factor(self) -> float:
        """Factor of the hail melting rate."""

    @property
    def rain_evap_factor(self) -> float:
        """Factor of the rain evaporation rate."""

    @property
    def hail_evap_factor(self) -> float:
        """Factor of the hail evaporation rate."""

    @property
    def humidity_from_rh(self) -> int:
        """Humidity recomputed from the relative humidity: 0 no, else yes."""

    @property
    def transfer_step(self) -> float:
        """Step at which cloud water is transferred to rain (0 never)."""

    @property
    def transfer_bottom_m(self) -> float:
        """Bottom of the transfer layer, m."""

    @property
    def transfer_top_m(self) -> float:
        """Top of the transfer layer, m."""

    @property
    def transfer_fraction(self) -> float:
        """Fraction of the cloud water transferred to rain."""

    @property
    def reserved_48(self) -> int:
        """Reserved, not used."""

    @property
    def band_bottom_m(self) -> float:
        """Bottom of the accelerated layer, m."""

    @property
    def band_top_m(self) -> float:
        """Top of the accelerated layer, m."""

    @property
    def band_start_min(self) -> float:
        """Start of the acceleration in the layer, min."""

    @property
    def band_end_min(self) -> float:
        """End of the acceleration in the layer, min."""

    @property
    def band_accel(self) -> float:
        """Acceleration in the layer, m/s²."""

class ImportInfo(NamedTuple):
    format: str
    description: str
    sounding_number: int
    sounding_count: int
    left_out: tuple[str, ...]
    input_dat: str
    wind_dat: str = ""

class Sounding:
    def __init__(
        self,
        pressure_hpa: ArrayLike,
        temperature_c: ArrayLike,
        dew_point_c: ArrayLike,
        *,
        source: Optional[ImportInfo] = ...,
        name: Optional[str] = ...,
    ) -> None: ...
    @property
    def pressure_hpa(self) -> npt.NDArray[np.float64]:
        """Pressure of each level, hPa, level 1 (the lowest) first."""
    @property
    def temperature_c(self) -> npt.NDArray[np.float64]:
        """Temperature of each level, °C."""
    @property
    def dew_point_c(self) -> npt.NDArray[np.float64]:
        """Dew point of each level, °C."""
    @property
    def source(self) -> Optional[ImportInfo]: ...
    @property
    def name(self) -> str:
        """How messages and notes name the sounding: its file, the name given, or "<sounding built in memory>"."""
    @property
    def notes(self) -> tuple[str, ...]:
        """The remarks on the reading of its file, put first among a run's notes."""
    @classmethod
    def read(cls, path: PathLike) -> Sounding: ...
    @classmethod
    def from_text(cls, text: Union[str, bytes], file_name: str = ...) -> Sounding: ...
    def to_text(self) -> str: ...
    def write(self, path: PathLike) -> None: ...
    def __len__(self) -> int: ...
    def __eq__(self, other: object) -> bool: ...

def import_sounding(
    source: Union[PathLike, bytes],
    index: Optional[int] = ...,
    date: Any = ...,
    top_hpa: float = ...,
) -> Sounding: ...
def netcdf_supported() -> bool: ...

class Trace:
    step: npt.NDArray[np.int64]
    time_min: npt.NDArray[np.float64]
    height_km: npt.NDArray[np.float64]
    updraft_ms: npt.NDArray[np.float64]
    temperature_excess_k: npt.NDArray[np.float64]
    cloud_water_g_m3: npt.NDArray[np.float64]
    rain_g_m3: npt.NDArray[np.float64]
    hail_g_m3: npt.NDArray[np.float64]
    hail_mean_radius_mm: npt.NDArray[np.float64]
    cloud_top_km: npt.NDArray[np.float64]
    cloud_base_km: npt.NDArray[np.float64]
    max_top_km: npt.NDArray[np.float64]
    max_thickness_km: npt.NDArray[np.float64]
    max_updraft_ms: npt.NDArray[np.float64]
    dangerous_hail_bottom_km: npt.NDArray[np.float64]
    dangerous_hail_top_km: npt.NDArray[np.float64]
    especially_dangerous_hail_bottom_km: npt.NDArray[np.float64]
    especially_dangerous_hail_top_km: npt.NDArray[np.float64]
    @property
    def steps(self) -> int: ...
    @property
    def levels(self) -> int: ...
    def to_xarray(self) -> Any: ...

class Forecast:
    outcome: str
    exit_status: int
    message: str
    notes: tuple[str, ...]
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
    log_entries: tuple[str, ...]
    error_log_bytes: bytes
    profile_bytes: bytes
    trace: Optional[Trace]
    @property
    def summary(self) -> dict[str, Any]: ...
    def to_xarray(self) -> Any: ...

def run(sounding: Sounding, settings: Optional[Settings] = ..., trace_every: Optional[int] = ...) -> Forecast: ...
def indices(sounding: Sounding, settings: Optional[Settings] = ...) -> dict: ...
def run_many(
    items: Iterable[Union[Sounding, tuple[Sounding, Settings]]],
    jobs: Optional[int] = ...,
    trace_every: Optional[int] = ...,
    settings: Optional[Settings] = ...,
    return_exceptions: bool = ...,
) -> list[Any]: ...

def verify(forecasts: Any, observed: ArrayLike, *, bootstrap: int = 1000, seed: int = 1, level: float = 0.95,
           common_rows: bool = False) -> dict[str, Any]: ...
def run_grid(dataset: Any, settings: Optional[Settings] = ..., jobs: int = ...) -> Any: ...
