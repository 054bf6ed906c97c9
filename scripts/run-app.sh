#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh

build=build/app
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLEN_TESTS=OFF
fi
cmake --build "$build" --target vorlen-davuve
exec "$build/bin/vorlen-davuve" "$@"
