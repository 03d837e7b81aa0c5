#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, in three builds:
#  1. build-test-asan: the program and every test with the address and undefined behaviour
#     sanitizers. Every test runs here; a leak, an invalid access or undefined behaviour ends
#     its test. Unoptimised and without debug information: that builds fastest, and the
#     reports still name every function.
#  2. build-test-tsan: the tests of the threads that hand events to the GUI thread (the HID
#     reader of the device link, the simulator, transfers, the download thread) with the
#     thread sanitizer.
#  3. build-test: the release build that is shipped: its installed tree and its Debian
#     package are tested, and the benchmarks are built.
# Findings in system libraries are suppressed by tests/sanitizers/*.supp, each entry with its
# reason. Every stage runs; the command fails when any of them failed.
# For daily work scripts/dev-test.sh is the fast loop (one ordinary build, every test).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
jobs=$(nproc)
supp="$PWD/tests/sanitizers"
failed=()

stage() {  # NAME BUILD_DIR CTEST_ARGS...
  local name=$1 dir=$2
  shift 2
  echo "== $name"
  if ! (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600 "$@"); then
    failed+=("$name")
  fi
}

# 1. Address and undefined behaviour sanitizers: everything.
cmake -S . -B build-test-asan -DCMAKE_BUILD_TYPE=Sanitize -DVELQUIN_SANITIZE=address,undefined \
  -DVELQUIN_BUILD_TESTS=ON -DVELQUIN_BUILD_BENCH=OFF
cmake --build build-test-asan -j"$jobs"
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0" \
LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
QT_QPA_PLATFORM=offscreen stage "address and undefined behaviour sanitizers" build-test-asan

# 2. Thread sanitizer: the tests labelled "threads". Line tables (-g1) let the reports name
# inlined functions, which the suppressions match. Its header forced before every file leaves
# no room for a precompiled one, and it builds few targets: it goes without.
cmake -S . -B build-test-tsan -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_C_FLAGS="-O1 -g1" \
  -DCMAKE_CXX_FLAGS="-O1 -g1" -DVELQUIN_SANITIZE=thread -DVELQUIN_BUILD_TESTS=ON \
  -DVELQUIN_BUILD_BENCH=OFF -DVELQUIN_PCH=OFF
cmake --build build-test-tsan -j"$jobs" --target device_tests device_sim_tests devsim_tests \
  transfer_tests update_tests
TSAN_OPTIONS="halt_on_error=1:suppressions=$supp/tsan.supp" \
QT_QPA_PLATFORM=offscreen stage "thread sanitizer" build-test-tsan -L threads

# 3. The release build: installed tree, Debian package, benchmarks built.
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DVELQUIN_BUILD_TESTS=ON \
  -DVELQUIN_BUILD_BENCH=ON
mapfile -t benches < <(cmake --build build-test --target help | sed -n 's/^\.\.\. \(bench_[a-z_]*\).*/\1/p')
cmake --build build-test -j"$jobs" --target velquin-program-manager velquin-cli velquin-devsim manpages \
  packaging_tests debian_package_tests "${benches[@]}"
QT_QPA_PLATFORM=offscreen stage "release build" build-test -L release

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
echo "every stage passed"
