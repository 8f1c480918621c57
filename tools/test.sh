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
  # LeakSanitizer's tracer in this toolchain's runtime (GCC 12 on glibc 2.36) crashes at exit when it
  # scans the dynamic TLS of a library loaded with dlopen, as libdw is (a ten-line program that loads
  # libdw and reads its error number does it). Without intercepting __tls_get_addr the runtime does not
  # track those blocks; our own thread-local variables lie in the programs' static TLS, which is scanned.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
fi

cmake -S . -B "$build" -G Ninja "${extra[@]}"
cmake --build "$build" -j "$(nproc)"
# A failed test fails the run: none is run again.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
