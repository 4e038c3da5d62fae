#!/usr/bin/env bash
# Runs each test program of the test build whole, every test of a program in one process, with
# the working folder, environment and arguments ctest gives the program's tests, and the
# environment test.sh gives ctest. ctest runs one process a test; a test that passes there and
# fails here depends on what an earlier test left behind (settings, current folder, environment,
# printer, windows, caches). Ends with each program's result and wall time.
#   scripts/run-whole.sh [PROGRAM[=GTEST_FILTER] ...]   (default: every test program)
#   BUILD=dir            build folder (default: build-test, built as test.sh builds it)
#   KM_SERVERS_ENV=file  the test servers' environment (servers.sh's servers.env) to source
#   KM_WHOLE_JOBS=n      programs at once (default 1)
#   KM_WHOLE_TIMEOUT=s   seconds a program may take (default 3600)
#   KM_WHOLE_LOGS=dir    each program's output (default: BUILD/whole)
# Example: scripts/run-whole.sh test_kmcommon 'test_app=Designer*:Preview*'
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$SRC/build-test}
if [ -n "${KM_SERVERS_ENV:-}" ]; then
  # shellcheck disable=SC1090
  source "$KM_SERVERS_ENV"
fi
# shellcheck disable=SC1091
source "$SRC/scripts/test-env.sh"
exec python3 "$SRC/scripts/run-whole.py" "$BUILD" "$@"
