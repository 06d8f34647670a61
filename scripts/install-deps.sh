#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this machine lacks to build and test convcast.
set -euo pipefail
# One package a line, so that additions never collide.
packages=(
  cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  libnetcdf-dev         # ARM sonde netCDF import
  libeccodes-dev        # BUFR TEMP import
  libxml2-utils         # xmllint, for the plot tests
  libmpfr-dev libgmp-dev  # the accuracy tests of the elementary functions
  locales               # the decimal-comma locale of the locale test
  python3-dev python3-pybind11 python3-setuptools python3-wheel python3-numpy python3-pytest python3-venv
  python3-distributed python3-xarray
  emscripten nodejs node-acorn chromium  # the browser build and its tests
)
# Debian's npm conflicts with a nodejs package that brings its own npm.
command -v npm >/dev/null 2>&1 || packages+=(npm)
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
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  if command -v localedef >/dev/null 2>&1 && [ -d /usr/share/i18n/locales ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: could not make the de_DE.UTF-8 locale; its test will be skipped"
  fi
fi
