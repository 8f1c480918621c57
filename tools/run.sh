#!/usr/bin/env bash
# Installs what is missing, builds and starts a program on the user's display: Kelvarin by default,
# Tarvel with "tarvel".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

program="${1:-kelvarin}"
case "$program" in
  kelvarin|tarvel) ;;
  *) echo "run: unknown program '${program}': say kelvarin or tarvel" >&2; exit 2 ;;
esac

# The programs open windows on the desktop; Qt would abort without one (QT_QPA_PLATFORM=offscreen
# runs them without a desktop, for scripts).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display to open ${program} on: set DISPLAY (X11) or WAYLAND_DISPLAY" >&2
  exit 1
fi

bash tools/setup.sh
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
cmake -S . -B build -G Ninja >/dev/null
if ! cmake --build build --target help | grep -q "^${program}:"; then
  echo "run: the program '${program}' is not part of this build yet" >&2
  exit 1
fi
# CMAKE_BUILD_PARALLEL_LEVEL, when set, is the number of jobs (cmake reads it itself); otherwise
# one per processor. The program's target brings what it needs at run time (forms, templates, the
# seed catalogue, the help PDFs).
jobs=()
if [ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
  jobs=(-j "$(nproc)")
fi
cmake --build build "${jobs[@]}" --target "$program"
exec "build/bin/${program}"
