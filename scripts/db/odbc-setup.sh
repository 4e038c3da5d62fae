#!/usr/bin/env bash
# Private user data sources for the tests, selected with ODBCINI=.
set -euo pipefail
: "${RUN_DIR:?}"; D="$RUN_DIR/odbc"; mkdir -p "$D"
cat > "$D/odbc.ini" <<INI
[TC_SQLITE]
Driver   = SQLite3
Database = $D/tc.sqlite
Timeout  = 30000

[TC_PG]
Driver     = PostgreSQL Unicode
Servername = 127.0.0.1
Port       = ${PGPORT:-55432}
Database   = tcdb
Username   = tc
Password   = tcpw

[TC_MARIADB]
Driver   = MariaDB Unicode
Server   = 127.0.0.1
Port     = ${MYPORT:-33306}
Database = tcdb
User     = tc
Password = tcpw
INI
# Test programs share this file and run side by side. In WAL mode a reader never holds off
# another program's commit, so a cursor still fetching and another program's transaction
# cannot wait on each other until the busy timeout.
sqlite3 "$D/tc.sqlite" 'PRAGMA journal_mode=WAL;' >/dev/null
