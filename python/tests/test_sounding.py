"""convcast.Sounding and convcast.import_sounding: input.dat read as the
plain run reads it, every source format, and pickling."""

import datetime
import pickle
import warnings

import numpy as np
import pytest

import convcast
from conftest import EXAMPLE, SOUNDINGS

# Each stored source and the format it is in; each imports to the input.dat beside it.
STORED_SOURCES = [
    ("oun_19970617_00z", "source.txt", "SPC %RAW%"),
    ("tfx_19960627_00z", "source.txt", "SPC %RAW%"),
    ("oun_19990504_00z", "source.txt", "Wyoming TEXT:LIST"),
    ("bna_20021111_00z", "source.txt", "Wyoming TEXT:LIST"),
    ("sbsn_20120101_00z", "extracted.csv", "Wyoming CSV"),
    ("oun_20230522_12z", "extracted.csv", "Wyoming CSV"),
    ("oun_20110414_18z", "extracted.json", "IEM RAOB JSON"),
    ("den_20160730_12z", "source.json", "IEM RAOB JSON"),
    ("brw_20100601_12z", "extracted.txt", "IGRA2"),
    ("dwn_20060120_1119z", "source.cdf", "ARM sonde netCDF"),
]


def test_read_gives_the_levels_of_input_dat():
    s = convcast.Sounding.read(EXAMPLE / "input.dat")
    assert len(s) == 39
    assert (s.pressure_hpa[0], s.temperature_c[0], s.dew_point_c[0]) == (962.0, 31.6, 23.0)
    assert s.pressure_hpa.dtype == np.float64 and s.pressure_hpa.shape == (39,)
    assert np.all(np.diff(s.pressure_hpa) < 0)
    with pytest.raises(ValueError):
        s.pressure_hpa[0] = 1000  # read-only
    assert repr(s).startswith("Sounding(39 levels, 962 to 100 hPa")


def test_arrays_make_a_sounding_and_it_writes_back_exactly(tmp_path):
    s = convcast.Sounding(pressure_hpa=[1000, 850.5, 700], temperature_c=np.array([25, 15.25, 0.1 + 0.2]),
                          dew_point_c=(18, 10, -5))
    path = tmp_path / "input.dat"
    s.write(path)
    assert path.read_text().splitlines()[0] == "1000.0 25.0 18.0"
    assert convcast.Sounding.read(path) == s
    assert convcast.Sounding.from_text(s.to_text()) == s
    source = np.array([1000.0, 850.0])
    t = convcast.Sounding(source, [20, 10], [10, 0])
    source[0] = 0  # the sounding keeps its own copy
    assert t.pressure_hpa[0] == 1000.0


def test_a_reading_that_ends_early_warns_as_the_program_notes():
    with pytest.warns(UserWarning, match='input.dat:3: found "x" where a number was expected; the sounding ends '
                                         'with the 2 levels before it'):
        s = convcast.Sounding.from_text("1000 20 10\n900 15 5\n850 x 1\n")
    assert len(s) == 2
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        convcast.Sounding.read(EXAMPLE / "input.dat")  # no warning


def test_a_decimal_comma_is_refused_as_the_program_refuses_it():
    with pytest.raises(convcast.InputError) as caught:
        convcast.Sounding.from_text("962,00 31,60 23,00\n850,00 19,40 18,90\n", "comma.dat")
    assert str(caught.value) == ('comma.dat:1: found "962,00", a number with a decimal comma; a decimal point is '
                                 'expected (962.00): blanks and commas both separate the numbers of a sounding '
                                 'file, so "962,00" reads as the two numbers 962 and 00')
    # Commas between the numbers are the format's own.
    assert len(convcast.Sounding.from_text("1000,20,10\n900, 15, 5\n")) == 2


def test_a_sounding_is_named_by_where_it_came_from(tmp_path):
    assert convcast.Sounding.read(EXAMPLE / "input.dat").name == str(EXAMPLE / "input.dat")
    assert convcast.Sounding([1000, 900], [20, 10], [10, 5]).name == "<sounding built in memory>"
    assert convcast.Sounding([1000, 900], [20, 10], [10, 5], name="mine").name == "mine"
    assert convcast.Sounding.from_text("1000 20 10\n").name == "input.dat"
    source = SOUNDINGS / "oun_19990504_00z" / "source.txt"
    assert convcast.import_sounding(source).name == str(source)
    assert convcast.import_sounding(source.read_bytes()).name == "<imported sounding>"
    with pytest.raises(convcast.InputError, match=r"^mine: the sounding has 2 pressures, 1 temperatures"):
        convcast.Sounding([1000, 900], [20], [10, 5], name="mine")
    # The reading's notes stay with the sounding and come first among the run's.
    with pytest.warns(UserWarning):
        cut = convcast.Sounding.from_text("1000 20 10\n900 15 5\n850 x 1\n")
    assert cut.notes == ('input.dat:3: found "x" where a number was expected; the sounding ends with the 2 '
                         'levels before it',)
    assert convcast.run(cut).notes[0] == cut.notes[0]
    assert pickle.loads(pickle.dumps(cut)).notes == cut.notes


@pytest.mark.parametrize("name,source,format", STORED_SOURCES, ids=[c[0] for c in STORED_SOURCES])
def test_import_sounding_reads_every_format(name, source, format):
    if format == "ARM sonde netCDF" and not convcast.netcdf_supported():
        pytest.skip("built without netCDF")
    imported = convcast.import_sounding(SOUNDINGS / name / source)
    assert imported == convcast.Sounding.read(SOUNDINGS / name / "input.dat")
    assert imported.source.format == format
    assert convcast.Sounding.from_text(imported.source.input_dat) == imported
    # The content itself, as a downloaded page would be.
    assert convcast.import_sounding((SOUNDINGS / name / source).read_bytes()) == imported


def test_import_tells_what_it_left_out_and_takes_the_top():
    imported = convcast.import_sounding(SOUNDINGS / "tfx_19960627_00z" / "source.txt")
    assert any("not below" in level for level in imported.source.left_out)
    low = convcast.import_sounding(SOUNDINGS / "oun_19990504_00z" / "source.txt", top_hpa=500)
    assert low.pressure_hpa.min() >= 500 and len(low) < len(imported) + 100
    assert "Wyoming TEXT:LIST" in repr(low)


# An IGRA file, whose soundings are chosen by number or by date.
IGRA_SOURCE = SOUNDINGS / "brw_20100601_12z" / "extracted.txt"


def test_import_chooses_among_several_soundings():
    first = convcast.import_sounding(IGRA_SOURCE, index=1)
    assert first.source.sounding_number == 1
    assert convcast.import_sounding(IGRA_SOURCE) == first


@pytest.mark.parametrize("choice,match", [
    pytest.param({"index": 1, "date": "2010060112"}, "not both", id="index and date"),
    pytest.param({"index": 0}, "counts from 1", id="index 0"),
    pytest.param({"date": datetime.datetime(1990, 1, 1, 0)}, str(IGRA_SOURCE), id="date not in the file"),
])
def test_import_refuses_a_choice_it_cannot_make(choice, match):
    with pytest.raises(convcast.InputError, match=match):
        convcast.import_sounding(IGRA_SOURCE, **choice)


def test_import_errors_are_the_programs():
    with pytest.raises(convcast.InputError) as caught:
        convcast.import_sounding(EXAMPLE / "in_settings.dat")
    assert str(caught.value).startswith(str(EXAMPLE / "in_settings.dat") + ": line 1: found ")
    assert "expected a sounding" in str(caught.value)
    with pytest.raises(convcast.InputError, match="an empty file"):
        convcast.import_sounding(b"")
    with pytest.raises(FileNotFoundError):
        convcast.import_sounding(EXAMPLE / "missing.txt")


def test_soundings_pickle():
    plain = convcast.Sounding.read(EXAMPLE / "input.dat")
    imported = convcast.import_sounding(SOUNDINGS / "oun_19990504_00z" / "source.txt")
    for s in (plain, imported, convcast.Sounding([], [], [])):
        back = pickle.loads(pickle.dumps(s))
        assert back == s and back.source == s.source and back.name == s.name
        assert not back.pressure_hpa.flags.writeable
