#!/usr/bin/env bash
# Installs what is missing on Debian 12, builds the program (the "release" preset) and starts it.
# Arguments are handed to the program, e.g.:
#   ./run.sh /print /printername=PDF /closewhendone build-rel/examples/reports/invoices.dtt
set -euo pipefail
cd "$(dirname "$0")"
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/install-deps.sh --run
elif command -v sudo >/dev/null; then
  sudo bash scripts/install-deps.sh --run
else
  echo "run.sh: installing the packages needs root; run it as root or install sudo" >&2
  exit 1
fi
# The build runs as the calling user; the program alone, without tests and benchmarks.
cmake --preset release -DKM_BUILD_TESTS=OFF -DKM_BUILD_BENCH=OFF >/dev/null
cmake --build --preset release --target kestrimund
exec build-rel/bin/kestrimund "$@"
