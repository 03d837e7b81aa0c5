#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 (only missing packages).
set -euo pipefail
PKGS=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl1-mesa-dev
      qt6-l10n-tools qt6-translations-l10n
      libsqlite3-dev sqlite3 libhidapi-dev libgtest-dev libgmock-dev libbenchmark-dev
      xvfb xauth openbox xdotool imagemagick srecord bc
      desktop-file-utils appstream lintian dpkg-dev fakeroot passwd help2man x11-utils
      nginx python3-pyftpdlib libcurl4-openssl-dev openssl curl
      clang libclang-rt-14-dev
      zlib1g-dev python3-openpyxl libreoffice-calc-nogui)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
