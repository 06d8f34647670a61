#!/usr/bin/env bash
# Builds the Python package into a virtual environment that sees Debian's
# packages (build-python/venv: pybind11, numpy, pytest, dask.distributed,
# xarray from scripts/install-deps.sh), installs it with pip without build
# isolation and runs its tests.
#
#   bash python/test.sh [PYTEST ARGS...]
#
# PYTHON chooses the interpreter (default /usr/bin/python3, Debian's, whose
# packages the environment sees). When a convcast program is at hand
# (CONVCAST_BINARY, or one built in build-test/ or build/), the tests also
# compare its messages with those of the package.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh program python
python=${PYTHON:-/usr/bin/python3}
venv=build-python/venv
if [ ! -x "$venv/bin/python" ]; then
  mkdir -p build-python
  "$python" -m venv --system-site-packages "$venv"
fi
export CONVCAST_BUILD_JOBS=${CONVCAST_BUILD_JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}
"$venv/bin/python" -m pip install --quiet --no-build-isolation --no-deps --no-index --force-reinstall .

if [ -z "${CONVCAST_BINARY:-}" ]; then
  for candidate in build-test/convcast build/convcast; do
    if [ -x "$candidate" ]; then
      export CONVCAST_BINARY=$PWD/$candidate
      break
    fi
  done
fi
# From the tests' folder, so that the installed package is imported, not the source tree's.
cd python/tests
exec "../../$venv/bin/python" -m pytest -p no:cacheprovider "$@" .
