#!/usr/bin/env bash
# Installs what is missing on Debian 12 (only missing packages).
#
#   scripts/install-deps.sh            what building and running the program need
#   scripts/install-deps.sh --package  and what making the Debian package needs
#   scripts/install-deps.sh --tests    and everything the tests need besides: X server and
#                                      window manager, web and FTP servers, LibreOffice,
#                                      lintian and the validators, sanitizer and fuzzing
#                                      runtimes, GoogleTest and Google Benchmark, the
#                                      PostgreSQL server the tests start for themselves
set -euo pipefail
BUILD_RUN=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl1-mesa-dev
           qt6-l10n-tools qt6-translations-l10n libsqlite3-dev libhidapi-dev
           libcurl4-openssl-dev zlib1g-dev libpq-dev)
PACKAGE=(dpkg-dev fakeroot help2man)
TESTS=(sqlite3 libgtest-dev libgmock-dev libbenchmark-dev
       xvfb xauth openbox xdotool x11-utils imagemagick srecord bc
       desktop-file-utils appstream lintian passwd
       nginx python3-pyftpdlib openssl curl
       clang libclang-rt-14-dev
       python3-openpyxl libreoffice-calc-nogui
       postgresql)
PKGS=("${BUILD_RUN[@]}")
case "${1:-}" in
  "") ;;
  --package) PKGS+=("${PACKAGE[@]}") ;;
  --tests) PKGS+=("${PACKAGE[@]}" "${TESTS[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [--package|--tests]" >&2; exit 2 ;;
esac
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
