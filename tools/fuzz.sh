#!/usr/bin/env bash
# Fuzzes the compound-file reader (with the record layer and decryption behind it),
# then the whole workbook reader,
# for a bounded time under AddressSanitizer and UndefinedBehaviorSanitizer.
#   tools/fuzz.sh [SECONDS]     default 60
# Builds in build-fuzz/ with clang, every library instrumented for coverage; the seed
# corpus is written by our own writer. Exit code 0 when nothing was found; a finding
# is kept in build-fuzz/fuzz-artifacts/ and the exit code is not 0.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${1:-60}"

cxx="$(command -v clang++-14 || command -v clang++ || true)"
cc="$(command -v clang-14 || command -v clang || true)"
if [ -z "$cxx" ] || [ -z "$cc" ]; then
  echo "fuzz: clang is not installed (run tools/setup.sh)" >&2
  exit 1
fi

build=build-fuzz
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DKV_FUZZ=ON -DKV_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $san" -DCMAKE_EXE_LINKER_FLAGS="$san" >/dev/null
cmake --build "$build" -j 8 --target cfile_fuzz cfile_fuzz_seeds

corpus="$build/fuzz-corpus/cfile"
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpus" "$artifacts"
"$build/workbook/fuzz/cfile_fuzz_seeds" "$corpus"
# -malloc_limit_mb: an allocation larger than this is a finding (sizes must be bounded by the input).
# -timeout: generous, so a busy machine does not report a slow input as a hang.
"$build/workbook/fuzz/cfile_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
  -malloc_limit_mb=256 -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus"

# ---- The workbook reader as a whole (from memory), same time budget ----
cmake --build "$build" -j 8 --target reader_fuzz reader_fuzz_seeds
reader_corpus="$build/fuzz-corpus/reader"
mkdir -p "$reader_corpus"
"$build/workbook/fuzz/reader_fuzz_seeds" "$reader_corpus"
"$build/workbook/fuzz/reader_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
  -malloc_limit_mb=256 -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/reader-" "$reader_corpus"
