#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   tools/test.sh            normal build in build/
#   tools/test.sh --asan     AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash tools/setup.sh

build=build
extra=()
if [ "${1:-}" = "--asan" ]; then
  build=build-asan
  extra=(-DKV_SANITIZE=ON -DKV_BENCH=OFF)
fi

cmake -S . -B "$build" -G Ninja "${extra[@]}"
cmake --build "$build" -j "$(nproc)"
# A failed test fails the run: none is run again.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
