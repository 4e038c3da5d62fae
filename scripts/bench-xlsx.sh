#!/usr/bin/env bash
# The XLSX writer beside libxlsxwriter (as an ordinary workbook and in its constant memory
# mode): the same sheet of 100,000 rows x 10 columns and of 1,000,000 rows (to show whether
# memory grows with the rows), each in a process of its own so that the peak memory is that
# writer's, interleaved ROUNDS times. Prints every run (wall seconds, CPU seconds: user and
# system, the fairer figure on a busy machine; peak resident memory; file size), then the
# medians and the median time ratios ours/libxlsxwriter.
#   scripts/bench-xlsx.sh [BUILD] [ROUNDS] [ROWS...]   BUILD: a release build folder (default build-rel)
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$SRC/build-rel}
ROUNDS=${2:-3}
shift $(( $# > 2 ? 2 : $# ))
SIZES=${*:-100000 1000000}
OUT=$(mktemp -d /tmp/kmbenchxlsx.XXXXXX)
trap 'rm -rf "$OUT"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for round in $(seq "$ROUNDS"); do
  for rows in $SIZES; do
    for mode in ordinary constant; do
      /usr/bin/time -f "%e %U %S %M" -o "$OUT/t" "$BUILD/bench/bench_xlsxwriter_ref" "$OUT/ref.xlsx" "$rows" "$mode" >/dev/null
      read -r secs user sys kib < "$OUT/t"
      echo "libxlsxwriter-$mode $rows $round $secs $(echo "$user + $sys" | bc) $kib $(stat -c %s "$OUT/ref.xlsx")" >> "$OUT/runs"
    done
    /usr/bin/time -f "%e %U %S %M" -o "$OUT/t" "$BUILD/bench/bench_xlsxwriter" --benchmark_filter="XlsxDocument/$rows/" \
        --benchmark_format=json > "$OUT/km.json" 2>/dev/null
    read -r secs user sys kib < "$OUT/t"
    python3 - "$OUT/km.json" "$rows" "$round" "$(echo "$user + $sys" | bc)" "$kib" >> "$OUT/runs" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
print("TkmXlsxDocument", sys.argv[2], sys.argv[3], "%.3f" % (b["real_time"] / 1000), sys.argv[4], sys.argv[5], int(b["bytes"]))
PY
  done
done
printf "%-26s %8s %5s %8s %8s %10s %10s\n" writer rows round "wall s" "cpu s" "peak KiB" "file bytes"
while read -r w n r s c k b; do printf "%-26s %8s %5s %8s %8s %10s %10s\n" "$w" "$n" "$r" "$s" "$c" "$k" "$b"; done < "$OUT/runs"
python3 - "$OUT/runs" <<'PY'
import statistics, sys
t = {}
for w, n, r, s, c, k, b in (l.split() for l in open(sys.argv[1])):
    t.setdefault((w, n), {})[r] = (float(s), float(c), int(k))
for (w, n), v in sorted(t.items(), key=lambda x: (int(x[0][1]), x[0][0])):
    print("%-26s %8s rows: median %.3f s wall, %.3f s cpu, peak %d KiB" % (
        w, n, statistics.median(x[0] for x in v.values()), statistics.median(x[1] for x in v.values()),
        statistics.median(x[2] for x in v.values())))
for (w, n), v in sorted(t.items()):
    if w != "TkmXlsxDocument":
        continue
    for peer in ("libxlsxwriter-ordinary", "libxlsxwriter-constant"):
        p = t.get((peer, n), {})
        rs = [v[r][0] / p[r][0] for r in v if r in p]
        if rs:
            print("ours/%s %s rows: median %.2f (min %.2f, max %.2f)" % (peer, n, statistics.median(rs), min(rs), max(rs)))
PY
