"""convcast.run gives the plain run's report, error log and profile trace,
byte for byte, and its summary; bad input raises InputError with the
program's message."""

import json
import pickle
import subprocess

import numpy as np
import pytest

import convcast
from conftest import EXAMPLE, REFERENCE, SOUNDING_NAMES, SOUNDINGS, convcast_binary, reference_summary, \
    summary_as_printed


def test_the_example_gives_the_reference_report_and_summary(example_sounding):
    forecast = convcast.run(example_sounding, convcast.Settings.read(EXAMPLE / "in_settings.dat"))
    reference = REFERENCE / "oun_19970617_00z"
    assert forecast.report_bytes == (reference / "output.dat").read_bytes()
    assert forecast.error_log_bytes == (reference / "error.log").read_bytes()
    assert forecast.profile_bytes == (reference / "fort.99").read_bytes()
    assert forecast.report_text == forecast.report_bytes.decode("cp1251").replace("\r\n", "\n")
    assert forecast.outcome == "completed" and forecast.exit_status == 0 and forecast.message == ""
    # The example: a deep storm with both hail layers (the report: 14.2, 12.8, 39.7, 5.6-14.0, 6.0-13.8).
    assert summary_as_printed(forecast) == reference_summary("oun_19970617_00z")
    assert summary_as_printed(forecast) == {
        "max_top_height_km": "14.2", "max_thickness_km": "12.8", "max_updraft_ms": "39.7",
        "dangerous_hail": ("5.6", "14.0"), "especially_dangerous_hail": ("6.0", "13.8"), "thunderstorm": True}
    assert isinstance(forecast.thunderstorm, bool)
    assert 0 < forecast.freezing_level_km < forecast.max_top_height_km


@pytest.mark.parametrize("name", SOUNDING_NAMES)
def test_every_observed_sounding_gives_the_reference_report(name):
    forecast = convcast.run(convcast.Sounding.read(SOUNDINGS / name / "input.dat"))
    assert forecast.report_bytes == (REFERENCE / name / "output.dat").read_bytes()
    assert forecast.error_log_bytes == (REFERENCE / name / "error.log").read_bytes()
    assert summary_as_printed(forecast) == reference_summary(name)
    if forecast.dangerous_hail_top_km is None:
        assert forecast.dangerous_hail_bottom_km is None
    else:
        assert forecast.dangerous_hail_bottom_km < forecast.dangerous_hail_top_km


def test_the_soundings_are_the_whole_set():
    assert len(SOUNDING_NAMES) == 34
    forecasts = convcast.run_many(convcast.Sounding.read(SOUNDINGS / n / "input.dat") for n in SOUNDING_NAMES)
    storms = sum(f.thunderstorm for f in forecasts)
    assert 0 < storms < 34
    assert any(f.dangerous_hail_top_km is None for f in forecasts)


# The README's example of an unusable sounding: the pressure rises from level 2 to 3.
BAD_LEVELS = ([1000.0, 900.0, 950.0, 800.0], [25.0, 20.0, 18.0, 12.0], [20.0, 15.0, 10.0, 5.0])
BAD_MESSAGE = ("<sounding built in memory>: the sounding is unusable: the pressure does not decrease strictly from one level to "
               "the next: level 3 has 950 hPa, level 2 below it 900 hPa; expected the levels lowest first, each "
               "at a lower pressure (the entries are in error.log)")


def test_a_bad_sounding_raises_input_error_with_the_programs_message():
    sounding = convcast.Sounding(*BAD_LEVELS)
    with pytest.raises(convcast.InputError) as caught:
        convcast.run(sounding)
    assert str(caught.value) == BAD_MESSAGE
    assert isinstance(caught.value, ValueError)
    assert caught.value.exit_status == 2
    assert caught.value.log_entries and all(isinstance(e, str) for e in caught.value.log_entries)
    assert caught.value.message == BAD_MESSAGE and caught.value.notes == []


# The example in Pa, its second and third levels swapped: a note on the units, then the refusal.
EXAMPLE_LEVELS = convcast.Sounding.read(EXAMPLE / "input.dat")
PASCALS = (np.r_[EXAMPLE_LEVELS.pressure_hpa[[0, 2, 1]], EXAMPLE_LEVELS.pressure_hpa[3:]] * 100,
           EXAMPLE_LEVELS.temperature_c, EXAMPLE_LEVELS.dew_point_c)


@pytest.mark.parametrize("make,name", [
    pytest.param(lambda path: convcast.Sounding(*PASCALS), "<sounding built in memory>", id="built in memory"),
    pytest.param(lambda path: convcast.Sounding(*PASCALS, name="OUN 1997-06-17 00Z"), "OUN 1997-06-17 00Z",
                 id="named"),
    pytest.param(lambda path: convcast.Sounding.read(path), None, id="read from a file"),
])
def test_input_error_carries_the_notes_and_names_the_sounding(tmp_path, make, name):
    path = tmp_path / "pascals.dat"
    convcast.Sounding(*PASCALS).write(path)
    name = name or str(path)
    sounding = make(path)
    assert sounding.name == name
    with pytest.raises(convcast.InputError) as caught:
        convcast.run(sounding)
    error = caught.value
    assert error.message.startswith(name + ": the sounding is unusable: the pressure does not decrease")
    assert isinstance(error.notes, list) and len(error.notes) == 1
    assert error.notes[0].startswith(name + ": the lowest level's pressure is 96200 hPa, above 1100 hPa")
    assert error.notes[0].endswith("the pressures look like Pa; expected hPa")
    assert str(error) == error.message + "\nnote: " + error.notes[0]
    # The same in a batch, and after pickling.
    batch_error = convcast.run_many([sounding], return_exceptions=True)[0]
    assert (batch_error.message, batch_error.notes) == (error.message, error.notes)
    back = pickle.loads(pickle.dumps(error))
    assert (str(back), back.notes) == (str(error), error.notes)


def test_the_message_and_notes_are_what_the_program_prints(tmp_path):
    binary = convcast_binary()
    if binary is None:
        pytest.skip("no convcast program at hand (set CONVCAST_BINARY or put it on the PATH)")
    cases = [
        (convcast.Sounding(*BAD_LEVELS, name="input.dat"), convcast.Settings()),
        (convcast.Sounding(*PASCALS, name="input.dat"), convcast.Settings()),
        (convcast.Sounding.read(EXAMPLE / "input.dat"), convcast.Settings(cloud_radius_m=-5)),
        (convcast.Sounding.read(EXAMPLE / "input.dat"), convcast.Settings(nz=2)),
        (convcast.Sounding([900.0], [20.0], [10.0], name="input.dat"), convcast.Settings()),
    ]
    for i, (sounding, settings) in enumerate(cases):
        folder = tmp_path / str(i)
        folder.mkdir()
        sounding.write(folder / "input.dat")
        settings.write(folder / "in_settings.dat")
        program = subprocess.run([binary], cwd=folder, capture_output=True, text=True)
        with pytest.raises(convcast.InputError) as caught:
            convcast.run(sounding, settings)
        assert program.returncode == caught.value.exit_status == 2
        assert program.stderr == "".join("convcast: note: %s\n" % note for note in caught.value.notes) + \
            "convcast: %s\n" % caught.value.message
        log = (folder / "error.log").read_bytes().decode("cp1251")
        assert log == "".join(" \r\n%s\r\n" % e.replace("\n", "\r\n") for e in caught.value.log_entries)


def test_bad_settings_raise_with_the_programs_message(example_sounding):
    with pytest.raises(convcast.InputError, match=r"^in_settings.dat: entry 33 \(cloud_radius_m\) is -5; "
                                                  r"expected a positive cloud radius$"):
        convcast.run(example_sounding, convcast.Settings(cloud_radius_m=-5))
    with pytest.raises(convcast.InputError, match=r"entry 13 \(nz\) is 2; expected at least 3 model levels"):
        convcast.run(example_sounding, convcast.Settings(nz=2))


# Calls with what is no sounding (or no settings): the call, the error and the message it raises.
NOT_A_SOUNDING = [
    pytest.param(lambda: convcast.Sounding(BAD_LEVELS[0], BAD_LEVELS[1][:3], BAD_LEVELS[2]), convcast.InputError,
                 "4 pressures, 3 temperatures and 4 dew points", id="lengths differ"),
    pytest.param(lambda: convcast.Sounding([1000, 900], [20, np.nan], [10, 5]), convcast.InputError,
                 "level 2 has a temperature of nan", id="nan"),
    pytest.param(lambda: convcast.Sounding(np.zeros((2, 2)), np.zeros((2, 2)), np.zeros((2, 2))),
                 convcast.InputError, "one-dimensional", id="two-dimensional"),
    pytest.param(lambda: convcast.run(convcast.Sounding([], [], [])), convcast.InputError, None, id="no levels"),
    pytest.param(lambda: convcast.run("input.dat"), TypeError, None, id="file name"),
    pytest.param(lambda: convcast.run(convcast.Sounding(*BAD_LEVELS), {"nz": 81}), TypeError, None,
                 id="settings as a dict"),
]


@pytest.mark.parametrize("call,error,match", NOT_A_SOUNDING)
def test_arrays_that_are_not_a_sounding_raise_input_error(call, error, match):
    with pytest.raises(error, match=match):
        call()


def test_the_trace_is_the_time_height_section(example_sounding):
    forecast = convcast.run(example_sounding, trace_every=10)
    trace = forecast.trace
    assert (trace.steps, trace.levels) == (180, 81)
    assert trace.updraft_ms.shape == trace.hail_g_m3.shape == trace.hail_mean_radius_mm.shape == (180, 81)
    assert list(trace.step[:3]) == [10, 20, 30] and trace.step[-1] == 1800
    np.testing.assert_array_equal(trace.time_min, trace.step * 2.0 / 60)
    np.testing.assert_allclose(trace.height_km, np.arange(81) * 0.2, atol=1e-12)
    # The running values end at the forecast's.
    assert trace.max_top_km[-1] == forecast.max_top_height_km
    assert trace.max_updraft_ms[-1] == forecast.max_updraft_ms >= trace.updraft_ms.max() > forecast.max_updraft_ms - 1
    assert trace.dangerous_hail_top_km[-1] == forecast.dangerous_hail_top_km
    assert np.isnan(trace.dangerous_hail_top_km[0])  # no hail in the first 20 s
    assert trace.hail_g_m3.max() > 0.1 and trace.cloud_water_g_m3.max() > 1
    # The trace changes nothing of the forecast.
    assert convcast.run(example_sounding).report_bytes == forecast.report_bytes
    assert convcast.run(example_sounding).trace is None
    with pytest.raises(ValueError):
        convcast.run(example_sounding, trace_every=0)


def test_to_xarray(example_sounding):
    xr = pytest.importorskip("xarray", reason="xarray is not installed (Debian: python3-xarray)")
    forecast = convcast.run(example_sounding, trace_every=60)
    dataset = forecast.to_xarray()
    assert isinstance(dataset, xr.Dataset)
    assert dataset["updraft_ms"].dims == ("time_min", "height_km")
    assert dataset["hail_g_m3"].attrs["units"] == "g/m3"
    assert float(dataset["max_updraft_ms"][-1]) == forecast.max_updraft_ms >= float(dataset["updraft_ms"].max())
    assert dataset.attrs["max_top_height_km"] == forecast.max_top_height_km
    assert float(dataset["height_km"][-1]) == pytest.approx(16.0)
    with pytest.raises(ValueError, match="trace_every"):
        convcast.run(example_sounding).to_xarray()


def test_indices_of_the_example_agree_with_the_program():
    """convcast.indices gives what `convcast indices --json` prints, and refuses an unusable sounding."""
    sounding = convcast.Sounding.read(EXAMPLE / "input.dat")
    values = convcast.indices(sounding)
    assert set(values) >= {"surface", "mixed_layer", "most_unstable", "k_index", "precipitable_water_mm"}
    assert values["thickness_1000_500_m"] is None  # the sounding starts above 1000 hPa
    assert values["mixed_layer"]["cape_jkg"] > 1000
    binary = convcast_binary()
    if binary:
        out = subprocess.run([binary, "indices", "--json", str(EXAMPLE / "input.dat")], capture_output=True,
                             check=True).stdout
        assert json.loads(out) == values
    adjusted = convcast.indices(sounding, convcast.Settings().replace(t_adjust_on=1, t_surface_c=36.0,
                                                                     t_adjust_top_hpa=700.0))
    assert adjusted["adjusted"]["surface"]["cape_jkg"] > values["surface"]["cape_jkg"]
    broken = convcast.Sounding(pressure_hpa=[1000, 1000, 850], temperature_c=[20, 19, 10], dew_point_c=[10, 9, 5])
    with pytest.raises(convcast.InputError, match="the sounding is unusable"):
        convcast.indices(broken)


def test_a_sounding_that_ends_low_is_noted_in_the_forecast():
    """The example up to 500 hPa: the cloud reaches above the sounding's top (500 hPa at 5780 m, the
    ground at 357 m in the source), which the forecast's notes say; the files are the plain run's."""
    keep = EXAMPLE_LEVELS.pressure_hpa >= 500
    cut = convcast.Sounding(EXAMPLE_LEVELS.pressure_hpa[keep], EXAMPLE_LEVELS.temperature_c[keep],
                            EXAMPLE_LEVELS.dew_point_c[keep], name="cut at 500 hPa")
    forecast = convcast.run(cut)
    assert forecast.outcome == "completed" and "%.1f" % forecast.max_top_height_km == "7.6"
    assert len(forecast.notes) == 1
    assert forecast.notes[0].startswith("cut at 500 hPa: the cloud top reached 7.60 km, at or above the "
                                        "sounding's top at 5.42 km (500 hPa): the forecast depends on air the "
                                        "sounding did not observe")
    assert forecast.error_log_bytes == "Расчет окончен.\r\n".encode("cp1251")
    assert convcast.run(EXAMPLE_LEVELS).notes == ()
    # A column above the whole sounding: said, not as strongly.
    high = convcast.run(EXAMPLE_LEVELS, convcast.Settings(nz=101))
    assert high.notes == ((EXAMPLE_LEVELS.name + ": the sounding ends at 16.14 km (100 hPa), below the model's top "
                           "at 20.00 km ((nz - 1) x dz_m = 100 x 200 m): above it the environment is not observed "
                           "but continued with the last level's temperature, -68.5 C (isothermal), and specific "
                           "humidity, 0.0096 g/kg; the cloud top, 14.20 km, stayed below the sounding's top"),)


def test_a_dew_point_above_the_temperature_at_the_ground_is_noted(example_sounding):
    settings = convcast.Settings(t_adjust_on=1, td_adjust_on=1, t_surface_c=20.0, td_surface_c=25.0)
    forecast = convcast.run(example_sounding, settings)
    assert ("in_settings.dat: the low-level adjustments make the lowest level's dew point, 25 C (td_surface_c, "
            "setting 9), higher than its temperature, 20 C (t_surface_c, setting 6); expected a dew point at or "
            "below the temperature, as '--surface T,TD' requires; the run goes on with supersaturated air at the "
            "ground") in forecast.notes
