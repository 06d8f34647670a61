"""The extension module convcast._convcast, compiled from the C++ sources of
the model and its library interface (the rest of the package metadata is in
pyproject.toml).

    pip install .                                   # with build isolation
    pip install --no-build-isolation .              # with Debian's python3-pybind11

CONVCAST_BUILD_JOBS sets the number of parallel compilations (default: up to
4); CONVCAST_NETCDF=0 builds without ARM netCDF import.
"""

import ctypes.util
import glob
import os
import sys
import re
import subprocess

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

ROOT = os.path.dirname(os.path.abspath(__file__))

# The libraries of the model that the interface uses, in src/.
LIBRARY_FOLDERS = ["numerics", "common", "sounding", "environment", "microphysics", "diagnostics", "model", "forecast",
                   "files", "formats", "indices", "tools/trace", "tools/verify", "api",
                   "io", "tools/plot", "grid"]


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(convcast\s+VERSION\s+([0-9.]+)", f.read())
    if not match:
        raise RuntimeError("no project version in CMakeLists.txt")
    return match.group(1)


def sources():
    """Paths relative to the project root, where the build runs."""
    files = ["python/src/_convcast.cpp"]
    for folder in LIBRARY_FOLDERS:
        paths = glob.glob(os.path.join(ROOT, "src", folder, "*.cpp"))
        files += sorted(os.path.relpath(p, ROOT) for p in paths)
    return files


def netcdf_options():
    """The netCDF library is opened when a netCDF file is imported, by its
    soname; it needs netcdf.h at build time (Debian: libnetcdf-dev)."""
    if os.environ.get("CONVCAST_NETCDF", "1") == "0":
        return [], []
    include_dirs = ["/usr/include"]
    try:
        out = subprocess.run(["nc-config", "--includedir"], capture_output=True, text=True, check=True)
        include_dirs.insert(0, out.stdout.strip())
    except (OSError, subprocess.CalledProcessError):
        pass
    header_dir = next((d for d in include_dirs if d and os.path.exists(os.path.join(d, "netcdf.h"))), None)
    soname = ctypes.util.find_library("netcdf")
    if not header_dir or not soname:
        print("convcast: netCDF library or header not found: built without ARM netCDF import")
        return [], []
    extra_include = [] if header_dir == "/usr/include" else [header_dir]
    return extra_include, [("CONVCAST_HAVE_NETCDF", "1"), ("CONVCAST_NETCDF_LIBRARY", '"%s"' % soname)]


def settings_stub(template, setting_list):
    """The text of __init__.pyi: the template with the settings of the library's table, in file
    order, as keyword arguments and properties whose docstrings are those of the package's
    properties (convcast/__init__.py). `setting_list` is what _convcast.setting_list() gives:
    (position, name, integer, description) of each."""
    keywords, properties = [], []
    for position, name, integer, description in setting_list:
        kind = "int" if integer else "float"
        if '"' in description or "\\" in description:
            raise RuntimeError("setting %d (%s): a quotation mark or backslash in its description" % (position, name))
        keywords.append("%s: %s = ...," % (name, kind))
        properties += ["@property", "def %s(self) -> %s:" % (name, kind),
                       '    """%s (%s, entry %d of in_settings.dat)"""' % (description, kind, position), ""]
    lines = []
    for line in template.splitlines():
        if line.startswith("##"):
            continue
        marker = line.strip()
        indent = line[:len(line) - len(line.lstrip())]
        if marker == "@SETTING_KEYWORDS@":
            lines += [indent + k for k in keywords]
        elif marker == "@SETTING_PROPERTIES@":
            lines += [indent + p if p else "" for p in properties[:-1]]
        elif "@SETTING_" in line:
            raise RuntimeError("__init__.pyi.in: unknown marker in %r" % line)
        else:
            lines.append(line)
    return "\n".join(lines) + "\n"


class build_ext_with_stub(build_ext):
    """Builds the extension, then writes the type hints beside it from the settings it holds, so
    that the stub names exactly the settings of the library that was built."""

    def run(self):
        super().run()
        import importlib

        path = self.get_ext_fullpath("convcast._convcast")
        # The extension alone, by its own name from its folder (not the package,
        # whose __init__ needs numpy and the rest).
        directory = os.path.dirname(path)
        sys.path.insert(0, directory)
        try:
            module = importlib.import_module("_convcast")
        finally:
            sys.path.remove(directory)
            sys.modules.pop("_convcast", None)
        with open(os.path.join(ROOT, "python", "convcast", "__init__.pyi.in"), encoding="utf-8") as f:
            template = f.read()
        with open(os.path.join(os.path.dirname(path), "__init__.pyi"), "w", encoding="utf-8") as f:
            f.write(settings_stub(template, module.setting_list()))


version = project_version()
netcdf_include, netcdf_macros = netcdf_options()
extension = Pybind11Extension(
    "convcast._convcast",
    sources(),
    include_dirs=["src", "include"] + netcdf_include,
    # The model's own elementary functions (the same bits on every platform),
    # or the C library's with CONVCAST_SYSTEM_MATH=1, as the CMake option.
    define_macros=[("CONVCAST_VERSION", '"%s"' % version)] + netcdf_macros +
                  ([("CONVCAST_SYSTEM_MATH", "1")] if os.environ.get("CONVCAST_SYSTEM_MATH") == "1" else []),
    # The model's floating point is part of its behaviour: the same flags as
    # the CMake build (no contraction into fused multiply-adds, no fast-math).
    extra_compile_args=["-O3", "-ffp-contract=off", "-fno-fast-math", "-Wno-psabi"],
    libraries=["dl"],
    cxx_std=20,
)

ParallelCompile("CONVCAST_BUILD_JOBS", default=min(4, os.cpu_count() or 1)).install()

setup(version=version, ext_modules=[extension], cmdclass={"build_ext": build_ext_with_stub})
