#!/usr/bin/env bash
# Throwaway PostgreSQL cluster on 127.0.0.1:$PGPORT, started as root without systemd.
set -euo pipefail
: "${RUN_DIR:?}"; D="$RUN_DIR/pg"; PGPORT=${PGPORT:-55432}
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
rm -rf "$D"; mkdir -p "$D"; chown postgres:postgres "$D"
runuser -u postgres -- "$PGBIN/initdb" -D "$D/data" -U postgres -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=scram-sha-256 >"$D/initdb.log"
runuser -u postgres -- "$PGBIN/pg_ctl" -D "$D/data" -l "$D/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $PGPORT -k $D -c fsync=off" start >/dev/null
psql -v ON_ERROR_STOP=1 -q -h "$D" -p "$PGPORT" -U postgres -d postgres <<'SQL'
CREATE ROLE tc LOGIN PASSWORD 'tcpw';
CREATE DATABASE tcdb OWNER tc ENCODING 'UTF8' TEMPLATE template0;
SQL
echo "postgres pid $(head -1 "$D/data/postmaster.pid") on 127.0.0.1:$PGPORT"
