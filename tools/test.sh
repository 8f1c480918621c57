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
if ! ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600; then
  # The runs of the real programs under Xvfb (label xvfb) drive them with synthetic X input and are
  # sensitive to a loaded machine; when only such runs failed they are run again, alone. Any other
  # failure stands.
  failed="$(cut -d: -f2 "$build/Testing/Temporary/LastTestsFailed.log" | sort -u)"
  xvfb="$(ctest --test-dir "$build" -N -L xvfb | sed -n 's/^ *Test *#[0-9]*: *//p' | sort -u)"
  others="$(comm -23 <(echo "$failed") <(echo "$xvfb"))"
  if [ -n "$others" ] || [ -z "$failed" ]; then
    exit 1
  fi
  # At most two more tries, each of what still failed.
  for try in 1 2; do
    echo "test.sh: running the failed Xvfb runs again ($try of 2): $(echo $failed)"
    if ctest --test-dir "$build" --output-on-failure --rerun-failed --timeout 600; then
      exit 0
    fi
  done
  exit 1
fi
