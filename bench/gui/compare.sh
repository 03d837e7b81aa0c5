#!/usr/bin/env bash
# The window targets on a large practice (2,000 clients, 10,000 client programs, 200
# templates, made here by make_bench_db.sh) against the same operations on a small one:
# start-up to the main window shown without the splash wait (<= 1 s; small: an empty
# database), choosing a client (<= 100 ms) and expanding a 20-day program (<= 100 ms; small:
# two clients and the one 20-day program). Prints the figures and the ratios.
#
# Usage: bench/gui/compare.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make_bench_db.sh" "$build/bin/velquin-cli" "$work/large" >/dev/null

# "name time unit" per benchmark, from the console report (the runs carry different counters).
rows() { awk '/^BM_/ { sub(/\/iterations:[0-9]+/, "", $1); print $1 "," $2 }'; }
"$build/bin/bench_startup" --large-dir "$work/large" --benchmark_color=false 2>/dev/null | rows >"$work/startup.csv"
"$build/bin/bench_clients" --large-dir "$work/large" --benchmark_color=false 2>/dev/null | rows >"$work/clients.csv"

report() {  # $1 = benchmark name prefix, $2 = label, $3 = target ms
  local small large
  small=$(awk -F, -v n="$1/large:0" '$1 == n { print $2 }' "$work"/*.csv)
  large=$(awk -F, -v n="$1/large:1" '$1 == n { print $2 }' "$work"/*.csv)
  printf '%-28s large %8.2f ms  small %8.2f ms  ratio %6.2f  target <= %s ms  %s\n' "$2" \
    "$large" "$small" "$(echo "$large / $small" | bc -l)" "$3" \
    "$(echo "$large <= $3" | bc -l | sed 's/1/ok/; s/0/MISSED/')"
}
report BM_StartupToMainWindow "start-up to main window" 1000
report BM_ChooseClient "choose a client" 100
report BM_Expand20DayProgram "expand a 20-day program" 100
