#!/usr/bin/env bash
# Builds the fuzz targets with clang (address and undefined behaviour sanitizers) in
# build-fuzz and runs each for SECONDS (default 60) on its seed corpus. Fails when any target
# finds a crash, a leak, an input that takes more than 5 s or a sanitizer report; the input
# is then in build-fuzz/findings/<target>/. Save it as fuzz/regressions/<target>/<name> once
# the fault is fixed: the ordinary tests replay it from then on.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-60}"
shift || true
scripts/install-deps.sh --tests
BUILD=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELQUIN_BUILD_FUZZ=ON -DVELQUIN_BUILD_TESTS=OFF -DVELQUIN_BUILD_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # The target list of fuzz/CMakeLists.txt.
  mapfile -t targets < <(sed -n '/^set(VELQUIN_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt |
    sed 's/set(VELQUIN_FUZZ_TARGETS//; s/)//' | tr ' ' '\n' | grep -v '^$')
fi
cmake --build "$BUILD" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
failed=()
summary=()
for t in "${targets[@]}"; do
  corpus="$BUILD/corpus/$t"
  findings="$BUILD/findings/$t"
  log="$BUILD/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds+=("fuzz/corpus/$t")
  [ -d "fuzz/regressions/$t" ] && seeds+=("fuzz/regressions/$t")
  echo "== $t: ${SECONDS_PER_TARGET} s"
  status=0
  "$BUILD/bin/fuzz_$t" "$corpus" "${seeds[@]}" -max_total_time="$SECONDS_PER_TARGET" \
    -timeout=5 -rss_limit_mb=4096 -detect_leaks=1 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -ne 0 ] || grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: " "$log"; then
    failed+=("$t")
    summary+=("$t: FINDING after ${execs:-?} executions (exit $status), see $log and $findings")
    grep -E "ERROR:|runtime error:|SUMMARY:|Test unit written" "$log" | head -5 || true
  else
    summary+=("$t: ${execs:-?} executions, no finding")
  fi
done
echo
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
