#!/usr/bin/env bash
# 1,000,000 rows from SQLite into PostgreSQL: our export (an ODBC target whose rows go by COPY,
# a commit every 10,000 rows) beside psql's \copy of the same rows from a CSV file, both
# in each of ROUNDS runs of bench_dbexport. Prints every round (wall seconds of each, the ratio
# ours/\copy, our process CPU seconds) and the median ratio with its lowest and highest value.
# Needs the test servers' environment (source servers.env first).
#   scripts/bench-dbexport.sh [BUILD] [ROUNDS]   BUILD: a release build folder (default build-rel)
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$SRC/build-rel}
ROUNDS=${2:-3}
OUT=$(mktemp -d /tmp/kmbenchdbexport.XXXXXX)
trap 'rm -rf "$OUT"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for round in $(seq "$ROUNDS"); do
  "$BUILD/bench/bench_dbexport" --benchmark_format=json > "$OUT/j" 2>/dev/null
  python3 - "$OUT/j" "$round" >> "$OUT/runs" <<'PY'
import json, sys
b = {x["name"].split("/")[0]: x for x in json.load(open(sys.argv[1]))["benchmarks"]}
c, e = b["BM_PsqlCopy"]["real_time"] / 1000, b["BM_ExportParameterized"]["real_time"] / 1000
print(sys.argv[2], "%.2f" % c, "%.2f" % e, "%.2f" % (e / c), "%.2f" % (b["BM_ExportParameterized"]["cpu_time"] / 1000))
PY
done
printf "%5s %9s %9s %7s %8s\n" round "copy s" "ours s" ratio "ours cpu"
while read -r r c e q u; do printf "%5s %9s %9s %7s %8s\n" "$r" "$c" "$e" "$q" "$u"; done < "$OUT/runs"
python3 - "$OUT/runs" <<'PY'
import statistics, sys
q = [float(l.split()[3]) for l in open(sys.argv[1])]
print("ours/copy: median %.2f (min %.2f, max %.2f)" % (statistics.median(q), min(q), max(q)))
PY
