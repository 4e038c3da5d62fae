#!/usr/bin/env bash
# Throwaway MariaDB on 127.0.0.1:$MYPORT without systemd, started as root.
set -euo pipefail
: "${RUN_DIR:?}"; D="$RUN_DIR/my"; MYPORT=${MYPORT:-33306}
rm -rf "$D"; mkdir -p "$D"; chown mysql:mysql "$D"
mariadb-install-db --no-defaults --user=mysql --datadir="$D/data" \
    --auth-root-authentication-method=socket --skip-test-db >"$D/install.log" 2>&1
setsid mariadbd --no-defaults --user=mysql --datadir="$D/data" \
    --bind-address=127.0.0.1 --port="$MYPORT" --socket="$D/mysqld.sock" \
    --pid-file="$D/mysqld.pid" --log-error="$D/error.log" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --innodb-flush-log-at-trx-commit=0 </dev/null >/dev/null 2>&1 &
for i in $(seq 1 240); do
    mariadb-admin --no-defaults --socket="$D/mysqld.sock" -u root ping >/dev/null 2>&1 && break
    sleep 0.25
done
mariadb --no-defaults --socket="$D/mysqld.sock" -u root <<'SQL'
CREATE DATABASE tcdb CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER 'tc'@'127.0.0.1' IDENTIFIED BY 'tcpw';
CREATE USER 'tc'@'localhost' IDENTIFIED BY 'tcpw';
GRANT ALL ON tcdb.* TO 'tc'@'127.0.0.1';
GRANT ALL ON tcdb.* TO 'tc'@'localhost';
SQL
echo "mariadbd pid $(cat "$D/mysqld.pid") on 127.0.0.1:$MYPORT"
