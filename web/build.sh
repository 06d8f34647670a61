#!/usr/bin/env bash
# Builds the web page: the library core and the convcast program for
# WebAssembly (Emscripten, into build-web/) and the page around it (build-web/site/, a folder that can be
# copied anywhere and opened as a file or served by any static server).
#
#   bash web/build.sh
#
# Needs Debian's emscripten and nodejs (scripts/install-deps.sh installs them).
# JOBS sets the build's parallel jobs (default: the cores, at most 4).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

for tool in emcmake emcc node; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "web/build.sh: $tool not found (Debian: apt-get install emscripten nodejs)" >&2
    exit 2
  fi
done

# Debian's emscripten runs its JavaScript optimizer with node, which finds
# acorn (node-acorn) only among Debian's node modules.
if [ -d /usr/share/nodejs ]; then
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
fi

cores=$(nproc 2>/dev/null || echo 2)
jobs=${JOBS:-$(( cores < 4 ? cores : 4 ))}
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PROJECT_INCLUDE="$root/cmake/web.cmake" -DCONVCAST_SYSTEM_MATH=OFF >/dev/null
cmake --build build-web -j"$jobs" --target convcast convcast-core convcast-core-single
node web/assemble.mjs build-web build-web/site
