"""convcast.Settings: every setting by name, the example's values, the file
written and read back exactly, immutability, equality and pickling."""

import ast
import math
import pickle
from pathlib import Path

import numpy as np
import pytest

import convcast
from conftest import EXAMPLE

NAMES = [f.name for f in convcast.Settings.fields()]


def test_the_fields_are_the_53_entries_of_the_file():
    fields = convcast.Settings.fields()
    assert len(fields) == 53 and [f.position for f in fields] == list(range(1, 54))
    assert len(set(NAMES)) == 53
    assert NAMES[12] == "nz" and NAMES[32] == "cloud_radius_m" and NAMES[52] == "band_accel"
    assert fields[12].integer and not fields[32].integer
    assert all(f.description for f in fields)
    assert "m" in convcast.Settings.cloud_radius_m.__doc__  # the unit is in the property's description


def test_the_type_hints_name_the_settings_of_the_table():
    # __init__.pyi is written at build time; a setting it lacks, or names or types otherwise than the
    # library's table, would mislead every type checker and editor.
    stub = ast.parse((Path(convcast.__file__).parent / "__init__.pyi").read_text(encoding="utf-8"))
    [settings] = [node for node in stub.body if isinstance(node, ast.ClassDef) and node.name == "Settings"]
    methods = {node.name: node for node in settings.body if isinstance(node, ast.FunctionDef)}
    expected = [(f.name, "int" if f.integer else "float") for f in convcast.Settings.fields()]
    for method in ("__init__", "replace"):
        keywords = [(a.arg, ast.unparse(a.annotation)) for a in methods[method].args.kwonlyargs]
        assert keywords == expected, method
    properties = [node for node in settings.body if isinstance(node, ast.FunctionDef)
                  and any(ast.unparse(d) == "property" for d in node.decorator_list)]
    assert [(p.name, ast.unparse(p.returns)) for p in properties] == expected
    for p in properties:
        assert ast.get_docstring(p) == getattr(convcast.Settings, p.name).__doc__


def test_defaults_are_the_example_case():
    defaults = convcast.Settings.defaults()
    assert defaults == convcast.Settings() == convcast.Settings.read(EXAMPLE / "in_settings.dat")
    assert defaults.nz == 81 and isinstance(defaults.nz, int)
    assert defaults.dz_m == 200.0 and isinstance(defaults.dz_m, float)
    assert defaults.step_count == 1800 and defaults.dt_s == 2.0
    assert defaults.cloud_radius_m == 3000.0 and defaults.band_end_min == -1.0
    assert defaults.to_dict()["moisture_time_min"] == 9999.0 and list(defaults.to_dict()) == NAMES
    assert defaults["hail_density_gcm3"] == 0.9


def test_writing_the_example_gives_its_file_byte_for_byte(tmp_path):
    assert convcast.Settings().to_bytes() == (EXAMPLE / "in_settings.dat").read_bytes()
    convcast.Settings().write(tmp_path / "in_settings.dat")
    assert (tmp_path / "in_settings.dat").read_bytes() == (EXAMPLE / "in_settings.dat").read_bytes()


def test_changed_settings_read_back_exactly(tmp_path):
    changed = convcast.Settings(
        cloud_radius_m=2500, nz=61, step_count=-3, thinning_min_dp_hpa=0.1 + 0.2, dz_m=1 / 3, dt_s=5e-324,
        mixing_coefficient=1e300, t_surface_c=-0.0, reserved_01=-2 ** 31, reserved_02=2 ** 31 - 1,
        hail_density_gcm3=np.float32(0.9), surface_excess_k=np.float64(123456789.125), ice_phase_on=True)
    path = tmp_path / "in_settings.dat"
    changed.write(path)
    back = convcast.Settings.read(path)
    assert back == changed
    assert math.copysign(1, back.t_surface_c) == -1
    assert back.hail_density_gcm3 == float(np.float32(0.9)) and back.ice_phase_on == 1
    assert b"\r\n2500.0\r\n" in path.read_bytes() and b"\r\n61\r\n" in path.read_bytes()
    assert convcast.Settings.from_bytes(changed.to_bytes()) == changed


def test_replace_repr_hash_and_immutability():
    s = convcast.Settings()
    t = s.replace(cloud_radius_m=2500)
    assert t.cloud_radius_m == 2500.0 and s.cloud_radius_m == 3000.0
    assert t != s and t == convcast.Settings(cloud_radius_m=2500.0)
    assert repr(s) == "Settings()"
    assert repr(t) == "Settings(cloud_radius_m=2500.0)"
    assert eval(repr(t.replace(nz=61)), {"Settings": convcast.Settings}) == t.replace(nz=61)
    assert len({s, t, convcast.Settings(cloud_radius_m=2500)}) == 2
    with pytest.raises(AttributeError):
        s.cloud_radius_m = 1
    with pytest.raises(AttributeError):
        s.anything = 1


# Settings that cannot be made: how each is made, the error and the message it raises.
REFUSED_SETTINGS = [
    pytest.param(lambda: convcast.Settings(cloud_radius=2500), TypeError, "did you mean cloud_radius_m",
                 id="misspelt name"),
    pytest.param(lambda: convcast.Settings().replace(radius_m=1), TypeError, None, id="misspelt name replaced"),
    pytest.param(lambda: convcast.Settings(nz=2.5), convcast.InputError,
                 r"entry 13 \(nz\) is 2.5; expected an integer", id="fraction"),
    pytest.param(lambda: convcast.Settings(step_count=2 ** 31), convcast.InputError, "expected an integer",
                 id="integer too large"),
    pytest.param(lambda: convcast.Settings(dt_s=float("nan")), convcast.InputError, "finite", id="nan"),
    pytest.param(lambda: convcast.Settings(cloud_radius_m=float("inf")), convcast.InputError, "finite",
                 id="infinity"),
    pytest.param(lambda: convcast.Settings(dt_s="2.0"), TypeError, None, id="text"),
]


@pytest.mark.parametrize("make,error,match", REFUSED_SETTINGS)
def test_values_a_setting_cannot_hold_are_refused(make, error, match):
    with pytest.raises(error, match=match):
        make()


def test_a_whole_real_is_taken_as_an_integer_setting():
    assert convcast.Settings(nz=61.0).nz == 61 and isinstance(convcast.Settings(nz=61.0).nz, int)


def test_a_bad_file_raises_the_programs_message(tmp_path):
    data = (EXAMPLE / "in_settings.dat").read_bytes().replace(b"\r\n81\r\n", b"\r\n81.0\r\n")
    (tmp_path / "in_settings.dat").write_bytes(data)
    expected = ('in_settings.dat:39: entry 13 (nz): found "81.0", expected an integer (digits, no decimal point '
                'or exponent)')
    with pytest.raises(convcast.InputError) as caught:
        convcast.Settings.from_bytes(data)
    assert str(caught.value) == expected
    with pytest.raises(convcast.InputError) as caught:
        convcast.Settings.read(tmp_path / "in_settings.dat")
    assert str(caught.value) == str(tmp_path / "in_settings.dat") + expected[len("in_settings.dat"):]
    with pytest.raises(convcast.InputError, match="ends before entry 1"):
        convcast.Settings.from_bytes(b"")
    with pytest.raises(FileNotFoundError):
        convcast.Settings.read(tmp_path / "missing.dat")


def test_settings_pickle():
    for s in (convcast.Settings(), convcast.Settings(cloud_radius_m=2500, nz=61, t_surface_c=-0.0)):
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            back = pickle.loads(pickle.dumps(s, protocol))
            assert back == s and back.to_dict() == s.to_dict()
            assert [type(v) for v in back.to_dict().values()] == [type(v) for v in s.to_dict().values()]
