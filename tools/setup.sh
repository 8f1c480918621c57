#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, test and run.
# Idempotent: packages already present are skipped, and nothing is done when all are.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev
  # fuzzing (libFuzzer ships with clang's runtime)
  clang libclang-rt-14-dev
  # oracles: programs nobody here wrote, called from tools/oracles with /usr/bin/python3
  python3 python3-xlrd python3-xlwt python3-olefile python3-msoffcrypto-tool python3-ezdxf
  python3-aiosmtpd python3-dnslib
  # web delivery: libcurl as the internet API; TLS, proxy and FTP peers for the loopback tests
  libcurl4-openssl-dev stunnel4 tinyproxy python3-pyftpdlib openssl
  curl  # an outside client that reads the CGI error page through the test web server
  libgsf-bin
  valgrind  # leak sites, counts and sizes: the leak tracker's oracle
  strace  # the tracing library's probes run beneath a tracer (internal-error file, fault-free memory reads)
  gdb  # bench_tracing_pipeline: the full report of an unhandled exception against gdb's backtrace
  locales  # the ru_RU definitions localedef compiles for the spin edits' test under the Russian locale
  nodejs  # the Node.js oracles (npm below)
  binutils elfutils  # objdump, objcopy, eu-readelf: instruction lengths, disassembly, ELF relocations and sections
  # DWARF reading: the tracing library's debug-information source and its block generator
  libdw-dev
  libdeflate-dev  # inflates the machine's compressed debug files for a first report (zlib where it lacks it)
  libdebuginfod1  # the debuginfod client libdw would load: a test checks that a report never loads it
  # the C library's debug files: the DWARF source's tests of the C library, and the build's plain copies
  libc6-dbg
  # GUI layer: Qt 6 as host, the pinned fonts, the offscreen and Xvfb test environments
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
  libxcb1-dev  # the screen grab reads the X root window through libxcb
  xvfb xauth xdotool x11-xkb-utils
  x11-utils  # xdpyinfo: the display depth a report names, read from the X server; xprop: a window's EWMH state; xwininfo: where X shows a window
  openbox wmctrl  # a small EWMH window manager the Xvfb suites start for maximize and restore, and its client
  xsel  # reads the clipboard as another program would: what Tarvel's boxes and results copy
  # help PDFs of both programs: written by python3-reportlab, read back by pdftotext in the tests
  python3-reportlab poppler-utils
  # report oracles: XML, archives, PNG, system tools
  libxml2-utils unzip zip p7zip-full pngcheck python3-pil iproute2 procps
  # LibreOffice headless: writes the reader's fixtures and reads what the writer wrote
  libreoffice-calc-nogui python3-uno fonts-liberation
  # RTF panes: LibreOffice Writer and unrtf read the RTF back to text
  libreoffice-writer-nogui unrtf
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# npm: Debian packages it apart from nodejs; a Node.js from elsewhere (NodeSource's) brings its own, which
# Debian's npm package would conflict with.
if ! command -v npm >/dev/null && ! dpkg-query -W -f='${Status}' npm 2>/dev/null | grep -q "install ok installed"; then
  missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Oracles from the npm registry (the machine's Node.js and npm): the `xlsx` package reads what the workbook
# writer wrote. Pinned by tools/oracles/node/package-lock.json; installed once.
node_oracles="$(cd "$(dirname "$0")" && pwd)/oracles/node"
if [ ! -f "$node_oracles/node_modules/xlsx/package.json" ]; then
  if command -v npm >/dev/null; then
    echo "setup: installing the Node.js oracles"
    npm ci --prefix "$node_oracles" --no-audit --no-fund --loglevel=error
  else
    echo "setup: npm is missing; the tests that use the Node.js oracles are skipped (and fail under CI=true)" >&2
  fi
fi
