#!/usr/bin/env bash
set -euo pipefail
: "${RUN_DIR:?}"
pid=$(cat "$RUN_DIR/cups/cupsd.pid")
kill -TERM "$pid"
for i in $(seq 1 120); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.25; done
echo "cupsd $pid did not stop" >&2; exit 1
