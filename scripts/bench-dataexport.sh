#!/usr/bin/env bash
# 1,000,000 rows x 5 columns from SQLite to comma-separated text: our export beside the sqlite3
# tool writing the same query with -csv, each run in a process of its own (so that the peak
# memory is that run's), interleaved ROUNDS times. Prints every run (wall seconds of one export,
# peak resident memory of the process that wrote the file), then the median time ratio
# ours/sqlite3 with its lowest and highest value over the rounds, and the median peaks.
#   scripts/bench-dataexport.sh [BUILD] [ROUNDS]   BUILD: a release build folder (default build-rel)
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$SRC/build-rel}
ROUNDS=${2:-5}
OUT=$(mktemp -d /tmp/kmbenchdataexport.XXXXXX)
trap 'rm -rf "$OUT"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
run() { # filter name round
  "$BUILD/bench/bench_dataexport" --benchmark_filter="$1" --benchmark_format=json > "$OUT/j" 2>/dev/null
  python3 - "$OUT/j" "$2" "$3" >> "$OUT/runs" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
peak = b.get("peak_rss_MB", b.get("sqlite3_peak_rss_MB", 0))
print(sys.argv[2], sys.argv[3], "%.3f" % (b["real_time"] / 1000), "%.1f" % peak)
PY
}
for round in $(seq "$ROUNDS"); do
  run 'BM_Sqlite3CsvToFile' sqlite3 "$round"
  run 'BM_ExportToDelimitedText/1/' ours "$round"
  run 'BM_ExportToDelimitedText/0/' ours-shown "$round"
done
printf "%-12s %5s %8s %9s\n" run round "wall s" "peak MB"
while read -r n r s k; do printf "%-12s %5s %8s %9s\n" "$n" "$r" "$s" "$k"; done < "$OUT/runs"
python3 - "$OUT/runs" <<'PY'
import statistics, sys
t = {}
for n, r, s, k in (l.split() for l in open(sys.argv[1])):
    t.setdefault(n, {})[r] = (float(s), float(k))
for n in ("ours", "ours-shown"):
    ratios = [t[n][r][0] / t["sqlite3"][r][0] for r in t[n]]
    print("%s/sqlite3 time: median %.2f (min %.2f, max %.2f)" % (n, statistics.median(ratios), min(ratios), max(ratios)))
for n in t:
    print("%s: median %.2f s, peak %.0f MB" % (n, statistics.median(v[0] for v in t[n].values()),
                                               statistics.median(v[1] for v in t[n].values())))
PY
