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
