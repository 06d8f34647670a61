"""The project's data for the tests: the example case, the 34 observed
soundings and the reference files of their plain runs."""

import os
import re
import shutil
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "oun_19970617_00z"
SOUNDINGS = ROOT / "tests" / "data" / "soundings"
REFERENCE = ROOT / "tests" / "cases" / "reference"

SOUNDING_NAMES = sorted(p.parent.name for p in SOUNDINGS.glob("*/input.dat"))


def reference_summary(name):
    """The report's values as output.dat prints them (one decimal), from the reference."""
    text = (REFERENCE / name / "output.dat").read_bytes().decode("cp1251")
    numbers = lambda label: re.search(re.escape(label) + r"\s*(-?[0-9.*]+)", text).group(1)
    layer = lambda label: re.search(re.escape(label) + r"\s*\r\n\s*(\S+)\s+-\s+(\S+) км", text)
    dangerous = layer("Слой опасного града:")
    severe = layer("Слой особо опасного града:")
    return {
        "max_top_height_km": numbers("верхней границы облака:"),
        "max_thickness_km": numbers("мощности облака:"),
        "max_updraft_ms": numbers("вертикальной скорости:"),
        "dangerous_hail": dangerous.groups() if dangerous else None,
        "especially_dangerous_hail": severe.groups() if severe else None,
        "thunderstorm": "Гроза прогнозируется." in text,
    }


def summary_as_printed(forecast):
    """The forecast's values rounded as the report rounds them."""
    layer = lambda bottom, top: None if top is None else ("%.1f" % bottom, "%.1f" % top)
    return {
        "max_top_height_km": "%.1f" % forecast.max_top_height_km,
        "max_thickness_km": "%.1f" % forecast.max_thickness_km,
        "max_updraft_ms": "%.1f" % forecast.max_updraft_ms,
        "dangerous_hail": layer(forecast.dangerous_hail_bottom_km, forecast.dangerous_hail_top_km),
        "especially_dangerous_hail": layer(forecast.especially_dangerous_hail_bottom_km,
                                           forecast.especially_dangerous_hail_top_km),
        "thunderstorm": forecast.thunderstorm,
    }


def convcast_binary():
    """The convcast program, when one is at hand: CONVCAST_BINARY, or on the PATH."""
    path = os.environ.get("CONVCAST_BINARY") or shutil.which("convcast")
    return path if path and os.access(path, os.X_OK) else None


@pytest.fixture(scope="session")
def example_sounding():
    import convcast
    return convcast.Sounding.read(EXAMPLE / "input.dat")
