#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer),
# writes their seed corpora from the examples with the project's own code, and runs every
# target for a given time, a few at a time. Any finding (crash, leak, undefined behaviour,
# timeout of 5 s, more than 2 GB) fails the run; its input is left in <build>/findings/.
# A build folder configured with KM_FUZZ=ON (test.sh's) already holds the targets beside the
# tests and is used as it is, so nothing is built twice.
# Inputs kept in tests/fuzz/corpus/<target>/ (earlier findings) are replayed by every run.
#   scripts/fuzz.sh [SECONDS per target, default 30] [targets at once, default 2]
#   BUILD=dir (default: build-fuzz)  JOBS=n build jobs (default 3)
#   KM_FUZZ_TIMEOUT=s  seconds one input may take (default 5; more on a machine under load)
#   KM_FUZZ_TARGETS="a b"  run only these targets (default: every one)
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$SRC/build-fuzz}
SECONDS_EACH=${1:-30}
PARALLEL=${2:-2}
JOBS=${JOBS:-3}
# Every tests/fuzz/fuzz_<name>.cpp is a target.
TARGETS=$(cd "$SRC/tests/fuzz" && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//' | tr '\n' ' ')
if [ -n "${KM_FUZZ_TARGETS:-}" ]; then
  for t in $KM_FUZZ_TARGETS; do
    case " $TARGETS " in *" $t "*) ;; *) echo "no fuzz target named $t (targets: $TARGETS)" >&2; exit 2 ;; esac
  done
  TARGETS=$KM_FUZZ_TARGETS
fi

export CCACHE_BASEDIR="$SRC" CCACHE_NOHASHDIR=1
if ! grep -q '^KM_FUZZ:BOOL=ON$' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DKM_FUZZ=ON -DKM_BUILD_TESTS=OFF -DKM_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS" --target make_seeds example_db example_reports $(for t in $TARGETS; do echo "fuzz_$t"; done)

export QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/kmxdg.XXXXXX)}
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

SEEDS="$BUILD/seeds"
# Made again when the seed maker changed since (it may have seeds for new targets).
if [ ! -d "$SEEDS" ] || [ "$BUILD/tests/fuzz/make_seeds" -nt "$SEEDS" ]; then
  rm -rf "$SEEDS" "$SEEDS.tmp"
  # The seed maker is a tool, not a target: what fontconfig keeps at its exit is no finding.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "$BUILD/tests/fuzz/make_seeds" "$BUILD/examples/reports" "$SEEDS.tmp"
  mv "$SEEDS.tmp" "$SEEDS"
fi
mkdir -p "$BUILD/findings" "$BUILD/logs"

run_one() {
  local t=$1 work="$BUILD/corpus/$1" kept="$SRC/tests/fuzz/corpus/$1"
  mkdir -p "$work" "$SEEDS/$t"
  local dirs=("$work" "$SEEDS/$t")
  [ -d "$kept" ] && dirs+=("$kept")
  # Each run in its own empty working folder: what an input names relative to it finds nothing.
  local cwd; cwd=$(mktemp -d /tmp/kmfuzz.XXXXXX)
  if (cd "$cwd" && "$BUILD/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout="${KM_FUZZ_TIMEOUT:-5}" -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$BUILD/findings/$t-" "${dirs[@]}") >"$BUILD/logs/$t.log" 2>&1; then
    rm -rf "$cwd"
    local execs cov
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD/logs/$t.log" | grep -o '[0-9]*$' || true)
    cov=$(grep -o 'cov: [0-9]*' "$BUILD/logs/$t.log" | tail -1 | grep -o '[0-9]*' || true)
    echo "fuzz_$t: ok, ${execs:-?} executions, coverage ${cov:-?} edges in ${SECONDS_EACH}s"
  else
    rm -rf "$cwd"
    echo "fuzz_$t: FINDING (see $BUILD/logs/$t.log and $BUILD/findings/)"
    tail -40 "$BUILD/logs/$t.log"
    return 1
  fi
}

failed=0
running=0
pids=()
for t in $TARGETS; do
  run_one "$t" &
  pids+=($!)
  running=$((running + 1))
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
