#!/usr/bin/env bash
# The tests of the web page:
#   web/tests/cases.test.mjs      the WebAssembly build under node: the 34 observed
#                                 soundings byte for byte as the native references
#   web/tests/page-code.test.mjs  the page's settings reader and writer, and its English
#   web/tests/browser.test.mjs    the page in headless Chromium (puppeteer-core),
#                                 served and opened as a file, against the native program
# Builds the page first (web/build.sh) and installs the pinned puppeteer-core
# (npm ci). What this machine lacks (emscripten, node, chromium) makes the
# tests that need it skip, each with its reason; scripts/install-deps.sh
# installs them all.
#
# CONVCAST_BINARY names the native program to compare with; without it one in
# build-test/, build/ or build-native/ is taken, or build-native/ is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if ! command -v node >/dev/null 2>&1; then
  echo "web tests skipped: node not found (Debian: apt-get install nodejs)"
  exit 0
fi

if command -v emcmake >/dev/null 2>&1; then
  bash web/build.sh
else
  echo "web/test.sh: emscripten not found (Debian: apt-get install emscripten): the tests of the WebAssembly build and of the page will skip"
fi

if command -v npm >/dev/null 2>&1; then
  if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && npm ci --no-audit --no-fund --loglevel=error)
  fi
else
  echo "web/test.sh: npm not found: the browser test will skip"
fi

if [ -z "${CONVCAST_BINARY:-}" ]; then
  for candidate in build-test/convcast build/convcast build-native/convcast; do
    if [ -x "$candidate" ]; then
      export CONVCAST_BINARY=$root/$candidate
      break
    fi
  done
fi
if [ -z "${CONVCAST_BINARY:-}" ]; then
  cores=$(nproc 2>/dev/null || echo 2)
  cmake -S . -B build-native -DCMAKE_BUILD_TYPE=Release -DCONVCAST_BUILD_TESTS=OFF >/dev/null
  cmake --build build-native -j"$(( cores < 4 ? cores : 4 ))" --target convcast
  export CONVCAST_BINARY=$root/build-native/convcast
fi

cd web
exec node --test tests/cases.test.mjs tests/page-code.test.mjs tests/browser.test.mjs
