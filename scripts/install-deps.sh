#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this machine lacks to build and
# test convcast, by groups; each script asks for the groups it needs:
#   program   the compiler, CMake and the libraries the program links
#             (scripts/example.sh)
#   tests     GoogleTest, Google Benchmark, clang for the sanitizers and the
#             fuzzers, MPFR for the accuracy tests, xmllint, a locale
#   python    the Python package and its tests (python/test.sh)
#   web       the browser build and its tests: Emscripten, Node.js, Chromium
#   all       every group (the default; scripts/test.sh)
#
#   bash scripts/install-deps.sh [GROUP...]
set -euo pipefail
groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(all)
want() {  # want GROUP: true when GROUP or all was asked for
  local g
  for g in "${groups[@]}"; do
    [ "$g" = "$1" ] || [ "$g" = all ] && return 0
  done
  return 1
}
for g in "${groups[@]}"; do
  case "$g" in
    program | tests | python | web | all) ;;
    *)
      echo "install-deps.sh: unknown group '$g'; expected program, tests, python, web or all" >&2
      exit 2
      ;;
  esac
done
# One package a line, so that additions never collide.
packages=()
want program && packages+=(
  cmake g++ make
  libnetcdf-dev         # ARM sonde netCDF import
  libeccodes-dev        # BUFR TEMP import, GRIB grids
  gmt-gshhg-low         # the coastlines of the grid map page
  libfast-float-dev libfmt-dev  # reading and writing numbers, as headers only
)
want tests && packages+=(
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  libxml2-utils         # xmllint, for the plot tests
  libmpfr-dev libgmp-dev  # the accuracy tests of the elementary functions
  locales               # the decimal-comma locale of the locale test
  netcdf-bin            # ncdump, to check the netCDF that 'convcast grid' writes
  libeccodes-tools      # grib_get_data and grib_copy, for tests/data/grids/make_grids.sh
)
want python && packages+=(
  cmake g++ make libnetcdf-dev libeccodes-dev libfast-float-dev libfmt-dev
  python3-dev python3-pybind11 python3-setuptools python3-wheel python3-numpy python3-pytest python3-venv
  python3-distributed python3-xarray
  python3-sklearn       # ROC areas and Brier scores to check convcast.verify against
  python3-cfgrib python3-netcdf4  # GRIB and netCDF in xarray, for the run_grid tests
)
want web && packages+=(
  emscripten nodejs node-acorn chromium  # the browser build and its tests
  libfast-float-dev libfmt-dev  # the headers the browser build copies in (cmake/web.cmake)
)
# Debian's npm conflicts with a nodejs package that brings its own npm.
if want web && ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale that writes decimal commas, for the test that numbers are read and
# written with a point whatever the locale of the process.
want tests || exit 0
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  if command -v localedef >/dev/null 2>&1 && [ -d /usr/share/i18n/locales ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: could not make the de_DE.UTF-8 locale; its test will be skipped"
  fi
fi
