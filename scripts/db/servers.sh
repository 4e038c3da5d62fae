#!/usr/bin/env bash
# Starts the test servers into RUN_DIR and writes the environment the tests read to
# $RUN_DIR/servers.env; "servers.sh stop" stops those that were started. The print server
# (CUPS with test queues) is started when this machine can run it; without it the printer tests
# skip (fail in CI).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
: "${RUN_DIR:?}"
export PGPORT=${PGPORT:-55432} MYPORT=${MYPORT:-33306} FBPORT=${FBPORT:-30500} CUPSPORT=${CUPSPORT:-36310}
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
  if bash "$HERE/cups-start.sh"; then
    echo cups >> "$RUN_DIR/started"
    cat >> "$RUN_DIR/servers.env" <<ENV
export CUPS_SERVER='127.0.0.1:$CUPSPORT'
export KM_TEST_PRINTER='KM_TEST_PDF'
export KM_TEST_PRINTER_TRAYS='KM_TEST_TRAYS'
export KM_TEST_CUPS_SPOOL='$RUN_DIR/cups/spool'
export KM_TEST_CUPS_ADMIN='$RUN_DIR/cups/cups.sock'
ENV
  else
    echo "no print server: the printer tests will skip" >&2
    if [ -f "$RUN_DIR/cups/cupsd.pid" ]; then echo cups >> "$RUN_DIR/started"; fi
  fi
  ;;
stop)
  [ -f "$RUN_DIR/started" ] || exit 0
  for s in $(tac "$RUN_DIR/started"); do bash "$HERE/$s-stop.sh" || echo "stopping $s failed" >&2; done
  rm -f "$RUN_DIR/started"
  ;;
esac
