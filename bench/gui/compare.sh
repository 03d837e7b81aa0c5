#!/usr/bin/env bash
# The window targets on a large practice (2,000 clients, 10,000 client programs, 200
# templates, made here by make_bench_db.sh) against the same operations on a small one:
# start-up to the main window shown without the splash wait (<= 1 s; small: an empty
# database), choosing a client (<= 100 ms) and expanding a 20-day program (<= 100 ms; small:
# two clients and the one 20-day program). Then the same practice ten times as large (20,000
# clients, 100,000 client programs): start-up at most 3 times the empty practice's, and
# finding a client in the client choice (a key typed until the matches are listed, a match
# picked until the client's programs are listed) within one frame (16 ms) each.
# Prints the figures and the ratios.
#
# Usage: bench/gui/compare.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make_bench_db.sh" "$build/bin/velquin-cli" "$work/large" >/dev/null
"$here/make_bench_db.sh" "$build/bin/velquin-cli" "$work/large10" 10 >/dev/null

# "name time unit" per benchmark, from the console report (the runs carry different counters).
rows() { awk '/^BM_/ { sub(/\/iterations:[0-9]+/, "", $1); print $1 "," $2 }'; }
"$build/bin/bench_startup" --large-dir "$work/large" --benchmark_color=false 2>/dev/null | rows >"$work/startup.csv"
"$build/bin/bench_clients" --large-dir "$work/large" --benchmark_color=false 2>/dev/null | rows >"$work/clients.csv"
"$build/bin/bench_startup" --large-dir "$work/large10" --benchmark_color=false 2>/dev/null | rows >"$work/startup10.csv"
"$build/bin/bench_client_choice" --large-dir "$work/large10" --benchmark_color=false 2>/dev/null | rows >"$work/choice10.csv"

value() {  # $1 = csv file, $2 = benchmark name
  awk -F, -v n="$2" '$1 == n { print $2 }' "$1"
}
verdict() { echo "$1" | bc -l | sed 's/^1$/ok/; s/^0$/MISSED/'; }

report() {  # $1 = benchmark name prefix, $2 = label, $3 = target ms
  local small large
  small=$(awk -F, -v n="$1/large:0" '$1 == n { print $2 }' "$work"/startup.csv "$work"/clients.csv)
  large=$(awk -F, -v n="$1/large:1" '$1 == n { print $2 }' "$work"/startup.csv "$work"/clients.csv)
  printf '%-28s large %8.2f ms  small %8.2f ms  ratio %6.2f  target <= %s ms  %s\n' "$2" \
    "$large" "$small" "$(echo "$large / $small" | bc -l)" "$3" "$(verdict "$large <= $3")"
}
report BM_StartupToMainWindow "start-up to main window" 1000
report BM_ChooseClient "choose a client" 100
report BM_Expand20DayProgram "expand a 20-day program" 100

echo "ten times the large practice (20,000 clients, 100,000 client programs):"
empty=$(value "$work/startup10.csv" BM_StartupToMainWindow/large:0)
large10=$(value "$work/startup10.csv" BM_StartupToMainWindow/large:1)
printf '%-28s large %8.2f ms  empty %8.2f ms  ratio %6.2f  target ratio <= 3  %s\n' \
  "start-up to main window" "$large10" "$empty" "$(echo "$large10 / $empty" | bc -l)" \
  "$(verdict "$large10 <= 3 * $empty")"
choice() {  # $1 = benchmark name, $2 = label
  local t
  t=$(value "$work/choice10.csv" "$1")
  printf '%-28s large %8.2f ms  target <= 16 ms  %s\n' "$2" "$t" "$(verdict "$t <= 16")"
}
choice BM_TypeOneKey/large:1/narrow:0 "client choice: first key"
choice BM_TypeOneKey/large:1/narrow:1 "client choice: next key"
choice BM_PickMatch/large:1 "client choice: pick a match"
