#!/usr/bin/env bash
# A formatted report exported to PDF beside QPdfWriter + QPainter drawing the same pages, beside
# ReportLab writing them (bench/pdf_reportlab_peer.py, where a python3 imports reportlab), and
# formatting alone, each run in a process of its own (so that the peak memory is that run's),
# interleaved ROUNDS times. Prints every run (wall seconds of the measured part, peak resident
# memory; ReportLab's are its script's writing time and its own peak), then per page count the
# median time ratios export/peer with their lowest and highest value over the rounds, and the
# median peaks.
#   scripts/bench-pdf.sh [BUILD] [ROUNDS]   BUILD: a release build folder (default build-rel)
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$SRC/build-rel}
ROUNDS=${2:-5}
OUT=$(mktemp -d /tmp/kmbenchpdf.XXXXXX)
trap 'rm -rf "$OUT"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
run() { # name pages round
  /usr/bin/time -f "%M" -o "$OUT/t" "$BUILD/bench/bench_pdfexport" --benchmark_filter="BM_$1/$2/" \
      --benchmark_format=json > "$OUT/j" 2>/dev/null
  python3 - "$OUT/j" "$OUT/t" "$1" "$2" "$3" >> "$OUT/runs" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
if b.get("error_occurred"):
    sys.exit(0)  # skipped (no reportlab): no row
kib = int(open(sys.argv[2]).read().split()[-1])
if sys.argv[3] == "ReportLabPeer":
    kib = int(b["peak_rss_MiB"] * 1024)  # the child's, not the benchmark process's
print(sys.argv[3], sys.argv[4], sys.argv[5], "%.3f" % (b["real_time"] / 1000), kib, int(b.get("bytes/page", 0)))
PY
}
for pages in 1000 10000; do
  for round in $(seq "$ROUNDS"); do
    run FormatAndExportPdf "$pages" "$round"
    run QPdfWriterPeer "$pages" "$round"
    run ReportLabPeer "$pages" "$round"
    run FormatPdfReport "$pages" "$round"
  done
done
printf "%-20s %6s %5s %8s %10s %10s\n" run pages round "wall s" "peak KiB" bytes/page
while read -r n p r s k b; do printf "%-20s %6s %5s %8s %10s %10s\n" "$n" "$p" "$r" "$s" "$k" "$b"; done < "$OUT/runs"
python3 - "$OUT/runs" <<'PY'
import statistics, sys
runs = [l.split() for l in open(sys.argv[1])]
for pages in sorted({r[1] for r in runs}, key=int):
    t = {}
    for n, p, r, s, k, b in runs:
        if p == pages:
            t.setdefault(n, {})[r] = (float(s), int(k))
    peak = lambda n: statistics.median(v[1] for v in t[n].values()) / 1024
    for peer in ("QPdfWriterPeer", "ReportLabPeer"):
        if peer not in t:
            print("%s pages: %s not run" % (pages, peer))
            continue
        ratios = [t["FormatAndExportPdf"][r][0] / t[peer][r][0] for r in t["FormatAndExportPdf"] if r in t[peer]]
        print("%s pages: time export/%s median %.2f (min %.2f, max %.2f); peak MiB export %.0f, formatting %.0f, "
              "peer %.0f" % (pages, peer, statistics.median(ratios), min(ratios), max(ratios),
                             peak("FormatAndExportPdf"), peak("FormatPdfReport"), peak(peer)))
PY
