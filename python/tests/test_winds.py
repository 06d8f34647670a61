"""convcast.indices with winds: the wind parameters of a wind.dat or of rows, as the program gives them."""

import json
import math
import pickle
import subprocess

import convcast
from conftest import SOUNDINGS, convcast_binary


def test_winds_of_a_wind_dat_and_of_rows_agree_with_the_program(tmp_path):
    source = SOUNDINGS / "inl_19950823_00z" / "source.txt"
    binary = convcast_binary()
    sounding = convcast.Sounding.read(SOUNDINGS / "inl_19950823_00z" / "input.dat")
    # The source's winds, knots to m/s, as rows: 0-6 km shear as the SARS hail database (30.9 m/s).
    rows = []
    inside = False
    for line in source.read_text().splitlines():
        if line.strip() == "%RAW%":
            inside = True
            continue
        if line.strip() == "%END%":
            break
        if inside:
            p, h, _, _, d, s = (float(x) for x in line.split(","))
            if p != -9999 and d != -9999 and s != -9999:
                rows.append((p, None if h == -9999 else h, d, s * 1852 / 3600))
    values = convcast.indices(sounding, winds=rows)
    winds = values["winds"]
    assert abs(winds["bulk_shear_0_6_ms"] - 30.9) < 0.5
    assert winds["srh_0_3_m2s2"] > 600 and winds["ship"] > 1
    assert "winds" not in convcast.indices(sounding)

    wind_dat = tmp_path / "wind.dat"
    wind_dat.write_text("".join("%s %s %s %s\n" % (p, "-" if h is None else h, d, repr(s)) for p, h, d, s in rows))
    assert convcast.indices(sounding, winds=wind_dat) == values
    if binary:
        case = tmp_path / "case"
        subprocess.run([binary, "init", str(case), "--from", str(source)], capture_output=True, check=True)
        out = subprocess.run([binary, "indices", "--json", str(case)], capture_output=True, check=True).stdout
        from_program = json.loads(out)["winds"]
        from_file = convcast.indices(sounding, winds=case / "wind.dat")["winds"]
        assert from_program == from_file


def test_rows_without_a_position_or_with_a_bad_speed_are_left_out():
    sounding = convcast.Sounding.read(SOUNDINGS / "oun_19970617_00z" / "input.dat")
    rows = [(None, h, 270, 0.005 * h) for h in range(0, 10001, 500)]
    clean = convcast.indices(sounding, winds=rows)["winds"]
    noisy = convcast.indices(sounding, winds=rows + [(None, None, 270, 10), (None, 2750, 270, 400)])["winds"]
    assert noisy == clean
    assert math.isclose(clean["bulk_shear_0_6_ms"], 30, abs_tol=0.05)


def test_an_imported_sounding_carries_its_winds_into_the_indices():
    """The winds import keeps go with the sounding: indices() takes them without being told."""
    source = convcast.import_sounding(SOUNDINGS / "oun_19970617_00z" / "source.txt")
    assert source.source.wind_dat.startswith("962.00 357.00 60 2.999\n")  # as convcast import writes wind.dat
    carried = convcast.indices(source)
    assert carried["winds"]["bulk_shear_0_6_ms"] > 20
    again = pickle.loads(pickle.dumps(source))
    assert again.source.wind_dat == source.source.wind_dat
