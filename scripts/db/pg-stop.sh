#!/usr/bin/env bash
set -euo pipefail
: "${RUN_DIR:?}"
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
runuser -u postgres -- "$PGBIN/pg_ctl" -D "$RUN_DIR/pg/data" -m fast -w stop >/dev/null
