#!/usr/bin/env bash
# The XLSX writer beside libxlsxwriter: the same sheet of 100,000 rows x 10 columns (and of
# 20,000 rows, to show whether memory grows with the rows), each in a process of its own so
# that the peak memory is that writer's. Prints wall seconds, CPU seconds (user and system, the
# fairer figure on a busy machine), peak resident memory and file size.
#   scripts/bench-xlsx.sh [BUILD]     BUILD: a release build folder (default build-rel)
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$SRC/build-rel}
OUT=$(mktemp -d /tmp/kmbenchxlsx.XXXXXX)
trap 'rm -rf "$OUT"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
printf "%-28s %10s %10s %12s %12s\n" writer "wall s" "cpu s" "peak KiB" "file bytes"
for rows in 20000 100000; do
  /usr/bin/time -f "%e %U %S %M" -o "$OUT/t" "$BUILD/bench/bench_xlsxwriter_ref" "$OUT/ref.xlsx" "$rows" >/dev/null
  read -r secs user sys kib < "$OUT/t"
  printf "%-28s %10s %10s %12s %12s\n" "libxlsxwriter $rows rows" "$secs" "$(echo "$user + $sys" | bc)" "$kib" \
      "$(stat -c %s "$OUT/ref.xlsx")"
  /usr/bin/time -f "%e %U %S %M" -o "$OUT/t" "$BUILD/bench/bench_xlsxwriter" --benchmark_filter="XlsxDocument/$rows/" \
      --benchmark_format=json > "$OUT/km.json" 2>/dev/null
  read -r secs user sys kib < "$OUT/t"
  bytes=$(python3 -c 'import json,sys; print(int(json.load(open(sys.argv[1]))["benchmarks"][0]["bytes"]))' "$OUT/km.json")
  wall=$(python3 -c 'import json,sys; b=json.load(open(sys.argv[1]))["benchmarks"][0]; print("%.3f" % (b["real_time"]/1000))' "$OUT/km.json")
  printf "%-28s %10s %10s %12s %12s\n" "TkmXlsxDocument $rows rows" "$wall" "$(echo "$user + $sys" | bc)" "$kib" "$bytes"
done
