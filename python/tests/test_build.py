"""The package builds from a clean clone of the repository with pip, without
build isolation, and the wheel it makes runs the example."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import EXAMPLE, REFERENCE, ROOT


def test_a_clean_clone_builds_a_wheel_that_runs_the_example(tmp_path):
    if shutil.which("git") is None or not (ROOT / ".git").exists():
        pytest.skip("not a git work tree: no clone to make")
    clone = tmp_path / "clone"
    subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", str(ROOT), str(clone)], check=True)
    env = dict(os.environ, CONVCAST_BUILD_JOBS=os.environ.get("CONVCAST_BUILD_JOBS", "4"))
    wheels = tmp_path / "wheels"
    build = subprocess.run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "--no-index",
                            "--quiet", "-w", str(wheels), str(clone)], env=env, capture_output=True, text=True)
    assert build.returncode == 0, build.stdout + build.stderr
    [wheel] = wheels.glob("convcast-*.whl")

    site = tmp_path / "site"
    subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-deps", "--no-index", "--target",
                    str(site), str(wheel)], check=True)
    installed = sorted(p.name for p in (site / "convcast").iterdir())
    assert "__init__.py" in installed and "__init__.pyi" in installed and "py.typed" in installed
    assert any(name.startswith("_convcast") and name.endswith(".so") for name in installed)

    script = ("import sys, convcast; "
              "assert convcast.__file__.startswith(sys.argv[1]), convcast.__file__; "
              "f = convcast.run(convcast.Sounding.read(sys.argv[2])); "
              "sys.stdout.buffer.write(f.report_bytes)")
    run = subprocess.run([sys.executable, "-c", script, str(site), str(EXAMPLE / "input.dat")],
                         cwd=tmp_path, env=dict(os.environ, PYTHONPATH=str(site)), capture_output=True)
    assert run.returncode == 0, run.stderr.decode()
    assert run.stdout == (REFERENCE / "oun_19970617_00z" / "output.dat").read_bytes()
