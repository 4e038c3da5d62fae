#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers, starts PostgreSQL, MariaDB and Firebird
# on loopback with throwaway data, runs every test and stops the servers again.
#   BUILD=dir            build folder (default: build-test)
#   KM_SERVERS_ENV=file  use servers that are already running (the file servers.sh wrote)
#   KM_SKIP_INSTALL=1    do not check packages
#   CI=1                 warnings are errors, and a test whose tool or server is missing fails
#                        instead of being skipped
#   KM_SKIP_FUZZ=1       no short fuzzing run after a whole-suite run (it runs when clang++ is
#                        installed, and under CI it must be)
#   KM_FUZZ_SECONDS=n    seconds per fuzz target of that run (default 30)
#   any arguments are passed on to ctest (for example -R Calc)
set -euo pipefail
SRC=$(cd "$(dirname "$0")" && pwd)
BUILD=${BUILD:-$SRC/build-test}
t() { echo "[$(date +%T)] $*"; }

if [ -z "${KM_SKIP_INSTALL:-}" ]; then
  t "packages"; bash "$SRC/scripts/install-deps.sh"
fi

export CCACHE_BASEDIR="$SRC" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
JOBS=${JOBS:-$(nproc)}
t "configure"
WERROR=OFF
if [ -n "${CI:-}" ]; then WERROR=ON; fi
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DKM_SANITIZE=ON -DKM_WERROR=$WERROR >/dev/null
t "build"
cmake --build "$BUILD" -j "$JOBS"

if [ -n "${KM_SERVERS_ENV:-}" ]; then
  # shellcheck disable=SC1090
  source "$KM_SERVERS_ENV"
else
  # Server data must be reachable by the service users, so not below /root.
  export RUN_DIR=$(mktemp -d /tmp/kmsrv.XXXXXX); chmod 755 "$RUN_DIR"
  cleanup() { bash "$SRC/scripts/db/servers.sh" stop || true; rm -rf "$RUN_DIR"; }
  trap cleanup EXIT
  t "servers"; bash "$SRC/scripts/db/servers.sh" start
  # shellcheck disable=SC1091
  source "$RUN_DIR/servers.env"
fi

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/kmxdg.XXXXXX)}
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
# Leaks that client libraries leave at exit, not ours. Thread-local storage is not scanned: the
# leak checker's tracer dies on the dynamic thread-local ranges of the Firebird client's threads
# when a process ends right after a failed login ("Tracer caught signal 11"); what libraries
# keep only there is listed in the suppressions.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$SRC/scripts/lsan.supp:print_suppressions=0:use_tls=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
t "ctest"
# A test that fails is run once more after the others; a test that fails again fails the run.
if ! ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@"; then
  t "running the failed tests once more"
  ctest --test-dir "$BUILD" --output-on-failure --rerun-failed -j "$JOBS"
fi
# A short run of every fuzz target (and of the findings kept as regression inputs); a finding
# fails the run. Runs with filtered ctest arguments leave it out.
if [ $# -eq 0 ] && [ -z "${KM_SKIP_FUZZ:-}" ]; then
  if command -v clang++ >/dev/null; then
    t "fuzz"
    JOBS="$JOBS" bash "$SRC/scripts/fuzz.sh" "${KM_FUZZ_SECONDS:-30}" "${KM_FUZZ_AT_ONCE:-4}"
  elif [ -n "${CI:-}" ]; then
    echo "clang++ is missing: the fuzz targets cannot run" >&2; exit 1
  else
    echo "clang++ is missing: the short fuzzing run is left out"
  fi
fi
t "done"
