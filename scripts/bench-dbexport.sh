#!/usr/bin/env bash
# SQLite into PostgreSQL at 100,000 and 1,000,000 rows: our export (an ODBC target whose rows go
# by COPY, a commit every 10,000 rows) beside psql's \copy of the same rows from a CSV file.
# bench_dbexport runs three interleaved pairs of each and prints, per round, the wall and CPU
# seconds and the peak memory of each side (stderr), then the medians and the ratio ours/\copy.
# Needs the test servers' environment (source servers.env first).
#   scripts/bench-dbexport.sh [BUILD]   BUILD: a release build folder (default build-rel)
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$SRC/build-rel}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$BUILD/bench/bench_dbexport" --benchmark_filter='^BM_ExportBesideCopy'
