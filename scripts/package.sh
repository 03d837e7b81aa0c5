#!/usr/bin/env bash
# Builds the Debian package of the program (velquin-program-manager_<version>-1_<arch>.deb).
#
#   scripts/package.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR (default build-package) is configured as a release build when it is new; an
# existing build folder is used as it is configured. The package is written to OUT_DIR
# (default BUILD_DIR/package) and its path printed as the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-package}
OUT=${2:-$BUILD/package}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  scripts/install-deps.sh --package
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVELQUIN_BUILD_TESTS=OFF \
        -DVELQUIN_BUILD_BENCH=OFF >&2
fi
cmake --build "$BUILD" -j"$(nproc)" --target velquin-program-manager velquin-cli velquin-devsim manpages >&2
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$OUT" >&2
rm -rf "$OUT/_CPack_Packages"
ls -t "$OUT"/*.deb | head -n 1
