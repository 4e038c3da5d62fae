#!/usr/bin/env bash
# Installs what building, testing and running Kestrimund needs on Debian 12 (as root).
# Only missing packages are installed, so a second run costs a second.
#
#   install-deps.sh          everything the build, the tests and the benchmarks need
#   install-deps.sh --run    only what building and running the program needs (./run.sh)
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
RUN_ONLY=
if [ "${1:-}" = "--run" ]; then
  RUN_ONLY=1
fi
RUN_PKGS=(
  cmake ninja-build pkg-config g++ ccache python3
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-mysql libqt6sql6-odbc libqt6sql6-ibase
  libqscintilla2-qt6-dev libzip-dev zlib1g-dev libfontconfig-dev libsodium-dev libgif-dev libcups2-dev
  unixodbc unixodbc-dev libpq-dev libmariadb-dev libsqlite3-dev firebird-dev
  libpq5 libmariadb3 libfbclient2 libsqlite3-0
  fonts-liberation fonts-liberation2 fonts-dejavu-core fonts-wine qt6-translations-l10n cups-client
)
PKGS=(
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev lld ccache libgtest-dev googletest libbenchmark-dev
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-mysql libqt6sql6-odbc libqt6sql6-ibase
  libqscintilla2-qt6-dev libzip-dev zlib1g-dev libfontconfig-dev libsodium-dev libgif-dev libcups2-dev
  unixodbc unixodbc-dev libpq-dev libmariadb-dev libsqlite3-dev odbc-postgresql libsqliteodbc odbc-mariadb tdsodbc firebird-dev
  fonts-liberation fonts-liberation2 fonts-dejavu-core fonts-wine qt6-translations-l10n xvfb openbox xdotool poppler-utils qpdf sqlite3 locales
  cups printer-driver-cups-pdf
  python3 python3-nacl python3-pil python3-fonttools python3-openpyxl python3-dbfread libxlsxwriter-dev python3-reportlab
  libreoffice-calc-nogui libreoffice-writer-nogui libreoffice-base-drivers libreoffice-draw-nogui fp-compiler fp-units-rtl postgresql mariadb-server firebird3.0-server
  libpq5 libmariadb3 libfbclient2 libsqlite3-0
  libxml2-utils tidy python3-xlrd xclip libxcb1-dev
)
if [ -n "$RUN_ONLY" ]; then
  PKGS=("${RUN_PKGS[@]}")
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ -n "$RUN_ONLY" ]; then
  exit 0
fi
# Locale-independence tests run under a comma-decimal locale, and the keyword tests under
# Turkish, whose upper-case I lowers to a dotless i.
need_gen=
for loc in de_DE tr_TR; do
  if ! locale -a 2>/dev/null | grep -qi "^${loc}\.utf-\?8$"; then
    sed -i "s/^# *\(${loc}.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${loc}.UTF-8 UTF-8" /etc/locale.gen || echo "${loc}.UTF-8 UTF-8" >> /etc/locale.gen
    need_gen=1
  fi
done
if [ -n "$need_gen" ]; then
  locale-gen >/dev/null
fi
