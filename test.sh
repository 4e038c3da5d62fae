#!/usr/bin/env bash
# Installs what is missing, builds once with clang and the sanitizers (the test programs and the
# fuzz targets link the same libraries), starts PostgreSQL, MariaDB and Firebird on loopback
# with throwaway data, runs every test and a short fuzzing run, stops the servers again and ends
# with a summary: the time of each phase, the ten slowest tests and the tests that passed only
# when run a second time.
#   BUILD=dir            build folder (default: build-test)
#   KM_SERVERS_ENV=file  use servers that are already running (the file servers.sh wrote)
#   KM_SKIP_INSTALL=1    do not check packages
#   CI=1                 warnings are errors, and a test whose tool or server is missing fails
#                        instead of being skipped
#   JOBS=n               build jobs (default: the number of cores)
#   TEST_JOBS=n          tests at once (default: twice the number of cores: most tests wait on
#                        a server, a subprocess or a file; the CPU-heavy ones say so with the
#                        test property PROCESSORS, see tests/CMakeLists.txt)
#   KM_SKIP_FUZZ=1       no short fuzzing run after a whole-suite run (the fuzz targets need
#                        clang++; under CI it must be installed)
#   KM_FUZZ_SECONDS=n    seconds per fuzz target of that run (default 30)
#   KM_WHOLE="prog ..."  test programs run once more whole in one process after ctest (default:
#                        the six smaller ones; "all" every one; empty: none)
#   any arguments are passed on to ctest (for example -R Calc)
set -euo pipefail
SRC=$(cd "$(dirname "$0")" && pwd)
BUILD=${BUILD:-$SRC/build-test}
# Later phases run tools from other folders: the build folder is named absolutely.
BUILD=$(realpath -m "$BUILD")
t() { echo "[$(date +%T)] $*"; }

# Phase times: each phase runs from its start to the start of the next one (or the end). Beside
# the elapsed time, the processor time its programs used (user and system, of the processes it
# waited for: compilers, tests, fuzz targets; not the servers): on a machine shared with other
# work that figure stays put where the elapsed time does not.
PHASE_NAMES=()
PHASE_SECS=()
PHASE_CPU=()
PHASE=
PHASE_START=0
PHASE_CPU_START=0
RUN_START=$(date +%s)
# Seconds of processor time of the finished child processes so far (bash's "times").
# "times" runs in this shell (a pipe or $(...) would ask a fresh subshell), through a file.
TIMES_FILE=$(mktemp /tmp/kmtimes.XXXXXX)
# The result goes to CPU_USED: a function called as $(...) would run in a subshell, whose
# children have used nothing yet.
CPU_USED=0
cpu_used() {
  times > "$TIMES_FILE"
  CPU_USED=$(tail -1 "$TIMES_FILE" | awk '{ s = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); s += a[1] * 60 + a[2] } printf "%d\n", s }')
}
phase() {
  local now cpu; now=$(date +%s); cpu_used; cpu=$CPU_USED
  if [ -n "$PHASE" ]; then
    PHASE_NAMES+=("$PHASE"); PHASE_SECS+=($((now - PHASE_START))); PHASE_CPU+=($((cpu - PHASE_CPU_START)))
  fi
  PHASE=$1; PHASE_START=$now; PHASE_CPU_START=$cpu
  if [ -n "$PHASE" ]; then t "$PHASE"; fi
}
fmt() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

JUNIT_FIRST="$BUILD/ctest-first.xml"
JUNIT_RERUN="$BUILD/ctest-rerun.xml"
summary() {
  phase ""
  echo
  echo "==== summary ($(nproc) cores)"
  printf '  %-10s %8s %10s\n' "phase" "elapsed" "CPU time"
  local i
  for i in "${!PHASE_NAMES[@]}"; do
    printf '  %-10s %8s %10s\n' "${PHASE_NAMES[$i]}" "$(fmt "${PHASE_SECS[$i]}")" "$(fmt "${PHASE_CPU[$i]}")"
  done
  printf '  %-10s %8s %10s\n' "total" "$(fmt $(($(date +%s) - RUN_START)))" "$(fmt "$CPU_USED")"
  if [ -f "$JUNIT_FIRST" ]; then
    python3 "$SRC/scripts/test-summary.py" "$JUNIT_FIRST" "$JUNIT_RERUN" || true
  fi
}

SERVERS_STARTED=
on_exit() {
  local status=$?
  if [ -n "$SERVERS_STARTED" ]; then
    bash "$SRC/scripts/db/servers.sh" stop || true
    rm -rf "$RUN_DIR"
  fi
  summary
  rm -f "$TIMES_FILE"
  if [ "$status" -ne 0 ]; then echo "FAILED (exit status $status)"; fi
}
trap on_exit EXIT

if [ -z "${KM_SKIP_INSTALL:-}" ]; then
  phase "packages"; bash "$SRC/scripts/install-deps.sh"
fi

export CCACHE_BASEDIR="$SRC" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
JOBS=${JOBS:-$(nproc)}
TEST_JOBS=${TEST_JOBS:-$((2 * $(nproc)))}
phase "configure"
rm -f "$JUNIT_FIRST" "$JUNIT_RERUN"
WERROR=OFF
if [ -n "${CI:-}" ]; then WERROR=ON; fi
# One build for the tests and the fuzz targets: clang with ASan, UBSan and the fuzzer's
# instrumentation. Line tables are all the sanitizers' reports need.
COMPILER=()
FUZZ=ON
if command -v clang++ >/dev/null; then
  COMPILER=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)
elif [ -n "${CI:-}" ]; then
  echo "clang++ is missing: the sanitizer build and the fuzz targets need it" >&2; exit 1
else
  echo "clang++ is missing: building with the default compiler, without the fuzz targets"
  FUZZ=OFF
fi
cmake -S "$SRC" -B "$BUILD" -G Ninja "${COMPILER[@]}" -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" -DKM_SANITIZE=ON -DKM_FUZZ=$FUZZ \
      -DKM_WERROR=$WERROR >/dev/null
phase "build"
cmake --build "$BUILD" -j "$JOBS"

if [ -n "${KM_SERVERS_ENV:-}" ]; then
  # shellcheck disable=SC1090
  source "$KM_SERVERS_ENV"
else
  # Server data must be reachable by the service users, so not below /root.
  export RUN_DIR=$(mktemp -d /tmp/kmsrv.XXXXXX); chmod 755 "$RUN_DIR"
  SERVERS_STARTED=1
  phase "servers"; bash "$SRC/scripts/db/servers.sh" start
  # shellcheck disable=SC1091
  source "$RUN_DIR/servers.env"
fi

# shellcheck disable=SC1091
source "$SRC/scripts/test-env.sh"
phase "tests"
# A test that fails is run once more after the others; a test that fails again fails the run.
# The summary names the tests that passed only the second time.
if ! ctest --test-dir "$BUILD" --output-on-failure -j "$TEST_JOBS" --output-junit "$JUNIT_FIRST" "$@"; then
  t "running the failed tests once more"
  ctest --test-dir "$BUILD" --output-on-failure --rerun-failed -j "$TEST_JOBS" --output-junit "$JUNIT_RERUN"
fi
# The smaller test programs once more, each whole in one process, where a test that leaves the
# process changed fails (scripts/run-whole.sh; about a minute on two cores). KM_WHOLE names the
# programs instead ("all": every one, test_app alone takes some 15 minutes; empty: none). Runs
# with filtered ctest arguments leave it out.
if [ $# -eq 0 ]; then
  WHOLE=${KM_WHOLE-test_platform test_platformcontrols test_servers test_examples test_kmprinting test_kmdesigner}
  if [ -n "$WHOLE" ]; then
    phase "whole"
    if [ "$WHOLE" = all ]; then WHOLE=""; fi
    # shellcheck disable=SC2086
    BUILD="$BUILD" KM_TEST_LEFT_BEHIND=fail bash "$SRC/scripts/run-whole.sh" $WHOLE
  fi
fi
# A short run of every fuzz target (and of the findings kept as regression inputs); a finding
# fails the run. Runs with filtered ctest arguments leave it out.
if [ $# -eq 0 ] && [ -z "${KM_SKIP_FUZZ:-}" ]; then
  if [ "$FUZZ" = ON ]; then
    phase "fuzz"
    BUILD="$BUILD" JOBS="$JOBS" bash "$SRC/scripts/fuzz.sh" "${KM_FUZZ_SECONDS:-30}" "${KM_FUZZ_AT_ONCE:-4}"
  else
    echo "clang++ is missing: the short fuzzing run is left out"
  fi
fi
