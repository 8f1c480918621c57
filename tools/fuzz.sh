#!/usr/bin/env bash
# Fuzzes each libFuzzer target of the table below for a bounded time, under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#   tools/fuzz.sh [SECONDS]     seconds per target, default 60
#   tools/fuzz.sh --list        the targets and what each reads, one a line
#   tools/fuzz.sh --list --paths  the targets' programs, as paths in the build folder
# Builds in build-fuzz/ with clang, every library instrumented for coverage; the seed
# corpora are written by our own writers. Exit code 0 when nothing was found; a finding
# is kept in build-fuzz/fuzz-artifacts/ and the exit code is not 0.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# The targets: program (in the build folder), corpus folder, largest input in bytes, what it reads.
# This table is the one list of the targets: the build, the runs and --list all read it.
programs=() corpus_of=() maxlen_of=() what_of=()
while read -r program corpus maxlen what; do
  programs+=("$program")
  corpus_of+=("$corpus")
  maxlen_of+=("$maxlen")
  what_of+=("$what")
done <<'TARGETS'
workbook/fuzz/cfile_fuzz                 cfile            65536  the compound-file reader (with the record layer and decryption behind it)
workbook/fuzz/biff_roundtrip_fuzz        biff             16384  a write and read back of records, encryption starting at any position
workbook/fuzz/formula_roundtrip_fuzz     formula          4096   token bytes decoded, the text compiled, decoded and compiled again
tracing/fuzz/options_stream_fuzz         tracing-options  65536  the tracing library's options-stream reader (every data version) and the appended data block
tracing/fuzz/data_block_fuzz             tracing-block    65536  the library data block reader (section and appended forms, every version) and the line lookup over its debug data
tracing/fuzz/debug_index_fuzz            debug-index      65536  the lookup index of a module's debug data, read from a module file
tracing/fuzz/address_ranges_fuzz         address-ranges   262144 the units' address ranges of a debug file (".debug_aranges")
tracing/fuzz/plain_debug_copy_fuzz        plain-debug-copy 65536  the plain copy of a debug file whose sections are stored compressed
platform/objects/fuzz/form_fuzz          form             65536  the form reader (text and binary form files on sample classes)
reporting/fuzz/mx_response_fuzz          mx-response      4096   the reader of DNS answers of the mail exchanger lookup
reporting/fuzz/log_reader_fuzz           report-log       65536  the report log reader (fields, finding, changes, XML form)
workbook/fuzz/reader_fuzz                reader           65536  the whole workbook reader from memory
reporting/fuzz/html_form_fuzz            html-form        8192   the HTML form reader of the bug-tracker senders
reporting/fuzz/dialog_message_fuzz       dialog-message   16384  the messages of the dialog program's exchange (request, answer, and the frames the program's side serves)
core/fuzz/line_files_fuzz                line-files       16384  the project file, wire catalogue and catalogue exchange readers
platform/base/fuzz/settings_store_fuzz   settings-store   16384  the settings store's file (reads, and a write read back)
TARGETS

if [ "${1:-}" = "--list" ]; then
  for i in "${!programs[@]}"; do
    if [ "${2:-}" = "--paths" ]; then
      echo "${programs[$i]}"
    else
      printf '%-24s %s\n' "$(basename "${programs[$i]}")" "${what_of[$i]}"
    fi
  done
  exit 0
fi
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
names=()
for program in "${programs[@]}"; do names+=("$(basename "$program")"); done
# The seed writers (some write the corpora of two targets).
cmake --build "$build" -j 8 --target "${names[@]}" \
  cfile_fuzz_seeds roundtrip_fuzz_seeds options_stream_fuzz_seeds data_block_fuzz_seeds debug_index_fuzz_seeds \
  form_fuzz_seeds mx_response_fuzz_seeds log_reader_fuzz_seeds reader_fuzz_seeds html_form_fuzz_seeds \
  dialog_message_fuzz_seeds

corpora="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
for corpus in "${corpus_of[@]}"; do mkdir -p "$corpora/$corpus"; done
mkdir -p "$artifacts"
"$build/workbook/fuzz/cfile_fuzz_seeds" "$corpora/cfile"
"$build/workbook/fuzz/roundtrip_fuzz_seeds" "$corpora/formula" "$corpora/biff"
"$build/tracing/fuzz/options_stream_fuzz_seeds" "$corpora/tracing-options"
"$build/tracing/fuzz/data_block_fuzz_seeds" "$corpora/tracing-block"
"$build/tracing/fuzz/debug_index_fuzz_seeds" "$corpora/debug-index"
# The address ranges' seed: the section of a debug file of over a megabyte (the C library's, where its
# debug file is installed).
libc_debug="$(find /usr/lib/debug/.build-id -name '*.debug' -size +1M 2>/dev/null | head -n 1)"
if [ -n "$libc_debug" ]; then
  objcopy --decompress-debug-sections --dump-section .debug_aranges="$corpora/address-ranges/libc" \
    "$libc_debug" "$build/libc-plain.debug" 2>/dev/null || rm -f "$corpora/address-ranges/libc"
  rm -f "$build/libc-plain.debug"
fi
# The plain copy's seed: a small object file with debug sections, stored compressed by objcopy.
if printf 'int seed(int x) { return x + 1; }\n' | "$cc" -g -c -x c - -o "$build/plain-debug-seed.o" 2>/dev/null; then
  objcopy --compress-debug-sections=zlib "$build/plain-debug-seed.o" "$corpora/plain-debug-copy/seed.o" 2>/dev/null ||
    rm -f "$corpora/plain-debug-copy/seed.o"
fi
"$build/platform/objects/fuzz/form_fuzz_seeds" "$corpora/form"
"$build/reporting/fuzz/mx_response_fuzz_seeds" "$corpora/mx-response"
"$build/reporting/fuzz/log_reader_fuzz_seeds" "$corpora/report-log"
"$build/workbook/fuzz/reader_fuzz_seeds" "$corpora/reader"
"$build/reporting/fuzz/html_form_fuzz_seeds" "$corpora/html-form"
"$build/reporting/fuzz/dialog_message_fuzz_seeds" "$corpora/dialog-message"
# The line-file seeds: the first byte picks the reader (0 project, 1 catalogue, 2 exchange text).
{ printf '\x00'; cat core/tests/data/project_v34.kvr; } > "$corpora/line-files/project"
{ printf '\x01'; cat crossing/data/base_provod.dat; } > "$corpora/line-files/catalogue"
{ printf '\x02'; printf 'AC 70/11;11.4;79.3;0.276;8250;1.92E-5;1\r\n'; } > "$corpora/line-files/exchange"
# The settings store's seed: the key's and the name's length and text, then a store file holding both.
printf '\x15Software\\Orvane\\Param\x08Language[Software\\\\Orvane\\\\Param]\nlanguage=s:1\nUnits=i:0\n[Other]\nx=s:a\\eb\n' \
  > "$corpora/settings-store/param"

# -malloc_limit_mb: an allocation larger than this is a finding (sizes must be bounded by the input).
# -timeout: generous, so a busy machine does not report a slow input as a hang.
logs="$build/fuzz-logs"
mkdir -p "$logs"
status=0
failed=()
run() {
  local program="$1" corpus="$2" maxlen="$3"
  local target log
  target="$(basename "$program")"
  log="$logs/$target.log"
  echo "fuzz: $target for ${seconds} s"
  if ! "$build/$program" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -malloc_limit_mb=256 -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$corpora/$corpus" >"$log" 2>&1; then
    status=1
    failed+=("$target")
  fi
  grep -E "^(Done|stat::number_of_executed_units)" "$log" || true
}
for i in "${!programs[@]}"; do
  run "${programs[$i]}" "${corpus_of[$i]}" "${maxlen_of[$i]}"
done

# The verdict last, where a log's tail shows it.
if [ "$status" -ne 0 ]; then
  for target in "${failed[@]}"; do
    echo "fuzz: $target found something; its report:" >&2
    grep -m1 -A60 -E "ERROR|deadly signal|out-of-memory|malloc\(|timeout" "$logs/$target.log" >&2 || tail -60 "$logs/$target.log" >&2
  done
  echo "fuzz: findings in: ${failed[*]}" >&2
  ls -l "$artifacts" >&2
else
  echo "fuzz: nothing found"
fi
exit "$status"
