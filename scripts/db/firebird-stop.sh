#!/usr/bin/env bash
set -euo pipefail
: "${RUN_DIR:?}"
pid=$(cat "$RUN_DIR/fb/firebird.pid")
kill -TERM "$pid"
for i in $(seq 1 60); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.25; done
# The server very rarely ignores SIGTERM; its data is throwaway, so end it.
echo "firebird $pid ignored SIGTERM; sending SIGKILL" >&2
kill -KILL "$pid" 2>/dev/null || true
for i in $(seq 1 20); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.25; done
echo "firebird $pid did not stop" >&2; exit 1
