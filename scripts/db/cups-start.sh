#!/usr/bin/env bash
# Throwaway CUPS scheduler without systemd, started as root, listening on 127.0.0.1:$CUPSPORT
# and on a domain socket in RUN_DIR (through which root sets it up), with one PDF queue (cups-pdf) and one queue whose PPD offers bins and
# duplex (tests/fixtures/printers). Fails when cupsd or the cups-pdf driver is missing.
set -euo pipefail
: "${RUN_DIR:?}"; D="$RUN_DIR/cups"; CUPSPORT=${CUPSPORT:-36310}
HERE=$(cd "$(dirname "$0")" && pwd)
FIXTURES="$HERE/../../tests/fixtures/printers"
PDF_PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
command -v cupsd >/dev/null && command -v lpadmin >/dev/null && [ -f "$PDF_PPD" ] \
    && [ -x /usr/lib/cups/backend/cups-pdf ] || { echo "cups or cups-pdf not installed" >&2; exit 1; }
rm -rf "$D"; mkdir -p "$D"/{cache,log,spool/tmp,state,root/ppd}
chmod 755 "$D"
cat > "$D/cups-files.conf" <<CONF
ServerRoot $D/root
RequestRoot $D/spool
TempDir $D/spool/tmp
CacheDir $D/cache
StateDir $D/state
ErrorLog $D/log/error_log
AccessLog $D/log/access_log
PageLog $D/log/page_log
SystemGroup root
User lp
Group lp
FileDevice No
CONF
cat > "$D/cupsd.conf" <<CONF
LogLevel warn
PreserveJobFiles Yes
PreserveJobHistory Yes
Listen 127.0.0.1:$CUPSPORT
Listen $D/cups.sock
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultShared No
DefaultAuthType Basic
<Location />
  Order allow,deny
  Allow localhost
</Location>
<Policy default>
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
setsid cupsd -f -c "$D/cupsd.conf" -s "$D/cups-files.conf" </dev/null >"$D/log/cupsd.out" 2>&1 &
echo $! > "$D/cupsd.pid"
# Administration goes through the socket, where cupsd knows the caller is root.
export CUPS_SERVER="$D/cups.sock"
for i in $(seq 1 120); do lpstat -r >/dev/null 2>&1 && break; sleep 0.25; done
lpstat -r >/dev/null 2>&1 || { echo "cupsd did not start: $(cat "$D/log/cupsd.out")" >&2; exit 1; }
# lpadmin notes on every call that PPD drivers are deprecated; that goes to the log.
admin() { lpadmin "$@" 2>>"$D/log/lpadmin.log" || { cat "$D/log/lpadmin.log" >&2; exit 1; }; }
admin -p KM_TEST_PDF -E -v cups-pdf:/ -P "$PDF_PPD"
admin -p KM_TEST_TRAYS -E -v cups-pdf:/ -P "$FIXTURES/km-trays.ppd"
admin -d KM_TEST_PDF
echo "cupsd pid $(cat "$D/cupsd.pid") on 127.0.0.1:$CUPSPORT"
