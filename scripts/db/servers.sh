#!/usr/bin/env bash
# Starts the test servers into RUN_DIR and writes the environment the tests read to
# $RUN_DIR/servers.env; "servers.sh stop" stops those that were started.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
: "${RUN_DIR:?}"
export PGPORT=${PGPORT:-55432} MYPORT=${MYPORT:-33306} FBPORT=${FBPORT:-30500}
case "${1:-start}" in
start)
  : > "$RUN_DIR/started"
  bash "$HERE/pg-start.sh";       echo pg >> "$RUN_DIR/started"
  bash "$HERE/mariadb-start.sh";  echo mariadb >> "$RUN_DIR/started"
  bash "$HERE/firebird-start.sh"; echo firebird >> "$RUN_DIR/started"
  bash "$HERE/odbc-setup.sh"
  cat > "$RUN_DIR/servers.env" <<ENV
export ODBCINI='$RUN_DIR/odbc/odbc.ini'
export KM_TEST_PG_URL='psql://tc:tcpw@127.0.0.1:$PGPORT/tcdb'
export KM_TEST_MYSQL_URL='mysql://tc:tcpw@127.0.0.1:$MYPORT/tcdb'
export KM_TEST_FB_URL='ibase://SYSDBA:tcpw@127.0.0.1:$FBPORT$RUN_DIR/fb/data/tc.fdb'
export KM_TEST_ODBC_SQLITE_URL='odbc:///TC_SQLITE'
export KM_TEST_ODBC_PG_URL='odbc:///TC_PG'
export KM_TEST_ODBC_MARIADB_URL='odbc:///TC_MARIADB'
ENV
  ;;
stop)
  [ -f "$RUN_DIR/started" ] || exit 0
  for s in $(tac "$RUN_DIR/started"); do bash "$HERE/$s-stop.sh" || echo "stopping $s failed" >&2; done
  rm -f "$RUN_DIR/started"
  ;;
esac
