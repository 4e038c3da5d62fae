#!/usr/bin/env bash
# Throwaway Firebird SuperServer on 127.0.0.1:$FBPORT without systemd, started as root, with a
# private root folder (configuration, security database, locks): the packaged instance is untouched.
set -euo pipefail
: "${RUN_DIR:?}"; D="$RUN_DIR/fb"; FBPORT=${FBPORT:-30500}; FBPW=${FBPW:-tcpw}
FBLIB=$(ls -d /usr/lib/x86_64-linux-gnu/firebird/3.0 2>/dev/null || ls -d /usr/lib/*/firebird/3.0 | head -1)
rm -rf "$D"; mkdir -p "$D"/{root,data,lock,tmp}
ln -s "$FBLIB/firebird.msg" "$D/root/firebird.msg"
cp /etc/firebird/3.0/plugins.conf "$D/root/plugins.conf"
cat > "$D/root/firebird.conf" <<CONF
RemoteServicePort = $FBPORT
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $D/security3.fdb
UdfAccess = None
TempDirectories = $D/tmp
CONF
echo "security.db = $D/security3.fdb" > "$D/root/databases.conf"
chown -R firebird:firebird "$D"
export FIREBIRD="$D/root" FIREBIRD_LOCK="$D/lock"
asfb() { runuser -u firebird -- env FIREBIRD="$FIREBIRD" FIREBIRD_LOCK="$FIREBIRD_LOCK" "$@"; }
echo "create database '$D/security3.fdb';" | asfb isql-fb -q
asfb isql-fb -q -user SYSDBA -i /usr/share/firebird/3.0/security.sql "$D/security3.fdb"
echo "create or alter user SYSDBA password '$FBPW' using plugin Srp; commit;" \
    | asfb isql-fb -q -user SYSDBA "$D/security3.fdb"
start-stop-daemon --start --background --chuid firebird:firebird \
    --make-pidfile --pidfile "$D/firebird.pid" --output "$D/server.out" --exec /usr/sbin/firebird
for i in $(seq 1 120); do (exec 3<>"/dev/tcp/127.0.0.1/$FBPORT") 2>/dev/null && break; sleep 0.25; done
echo "create database '127.0.0.1/$FBPORT:$D/data/tc.fdb' user 'SYSDBA' password '$FBPW' default character set UTF8;" \
    | isql-fb -q
echo "firebird pid $(cat "$D/firebird.pid") on 127.0.0.1:$FBPORT"
