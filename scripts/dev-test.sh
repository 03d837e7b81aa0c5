#!/usr/bin/env bash
# The fast loop for daily work: one ordinary build (RelWithDebInfo, with ccache when it is
# installed) and every test in it, without the sanitizer and release builds of
# scripts/test.sh. Extra arguments go to ctest (e.g. -R DayGrid).
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUIN_BUILD_TESTS=ON "${launcher[@]}" >/dev/null
cmake --build build-dev -j"$(nproc)"
cd build-dev
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"
