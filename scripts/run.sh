#!/usr/bin/env bash
# Installs what is missing, builds and starts the Program Manager. Its program folder is
# build/bin, where Data.db is created on first start.
#
# --configure-only DIR: only configures this build into DIR (the tests check that it does).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --configure-only ]; then
  exec cmake -S . -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUIN_BUILD_TESTS=OFF
fi
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUIN_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)" --target velquin-program-manager velquin-cli velquin-devsim
exec build/bin/velquin-program-manager "$@"
