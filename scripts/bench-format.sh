#!/usr/bin/env bash
# Formatting the grouped report of bench_formatting over 100,000 and 1,000,000 rows read forward
# only, each run in a process of its own (so that the peak memory is that run's), interleaved
# ROUNDS times. Prints every run, then per row count the median time and peak.
#   scripts/bench-format.sh [BUILD] [ROUNDS]   BUILD: a release build folder (default build-rel)
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$SRC/build-rel}
ROUNDS=${2:-3}
OUT=$(mktemp -d /tmp/kmbenchfmt.XXXXXX)
trap 'rm -rf "$OUT"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for round in $(seq "$ROUNDS"); do
  for rows in 100000 1000000; do
    /usr/bin/time -f "%M" -o "$OUT/t" "$BUILD/bench/bench_formatting" \
        --benchmark_filter="BM_FormatGroupedReport/$rows/0/" --benchmark_format=json > "$OUT/j" 2>/dev/null
    python3 - "$OUT/j" "$OUT/t" "$rows" "$round" >> "$OUT/runs" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
kib = int(open(sys.argv[2]).read().split()[-1])
print(sys.argv[3], sys.argv[4], "%.3f" % (b["real_time"] / 1000), kib)
PY
  done
done
printf "%8s %5s %8s %10s\n" rows round "wall s" "peak KiB"
while read -r n r s k; do printf "%8s %5s %8s %10s\n" "$n" "$r" "$s" "$k"; done < "$OUT/runs"
python3 - "$OUT/runs" <<'PY'
import statistics, sys
runs = [l.split() for l in open(sys.argv[1])]
for rows in sorted({r[0] for r in runs}, key=int):
    mine = [r for r in runs if r[0] == rows]
    print("%s rows: median %.2f s, peak %.1f MiB" % (rows, statistics.median(float(r[2]) for r in mine),
                                                     statistics.median(int(r[3]) for r in mine) / 1024))
PY
