#!/usr/bin/env bash
# Installs what is missing, builds and starts a program: Kelvarin by default, Tarvel with "tarvel".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)"
program="${1:-kelvarin}"
exe="build/bin/${program}"
if [ ! -x "$exe" ]; then
  echo "run: the program '${program}' is not built yet: its windows come with a later stage of the project." >&2
  exit 1
fi
exec "$exe"
