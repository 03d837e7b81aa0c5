#!/usr/bin/env bash
# The day grids against their anchors: filling the full window's fourteen grids with a
# 20-day program against fourteen bare QTableViews over QStandardItemModels filled with the
# same cells from the same query (target <= 2), and pasting a whole day of four sessions
# against the sqlite3 shell running the same four UPDATE statements in one transaction on a
# copy of the same database (target <= 2). Prints the times and the ratios.
#
# Usage: bench/editing/compare.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
bench="$build/bin/bench_editing"
[ -x "$bench" ] || { echo "build bench_editing first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --db-out "$work/Data.db" --benchmark_color=false 2>/dev/null |
  awk '/^BM_/ { print $1 "," $2 }' >"$work/ours.csv"
value() { awk -F, -v n="$1" '$1 == n { print $2 }' "$work/ours.csv"; }
fill=$(value BM_FillFullWindowGrids)
bare=$(value BM_FillBareTableViews)
paste=$(value BM_PasteDay)

# The four UPDATEs a paste runs, with the values of day 1's sessions, onto day 3's sessions.
sqlite3 "$work/Data.db" "SELECT 'UPDATE Session SET Language=' || quote(s.Language) || ',Sourcepath=' || quote(s.Sourcepath) ||
  ',C1_1=' || s.C1_1 || ',C1_2=' || s.C1_2 || ',C2_1=' || s.C2_1 || ',C2_2=' || s.C2_2 || ',Delay=' || s.Delay ||
  ',Presession=' || s.Presession || ',Filtering=0,HPSlope=0,HPFilter=0,Start_f=0,Stop_f=-1,ReverseSweep=0,MicOpen_ID=1,MicTrigger_ID=2,Predef_Filter=0,FilterMode=0,MicFlag=0,Peak=0,RepeatFlag=0,MicTime_ID=0,Gating=0,TrackDur=' || s.TrackDur ||
  ',BoneAir=' || s.BoneAir || ',BoneBoost=' || s.BoneBoost || ',Balance=' || s.Balance || ' WHERE (ID = ' || t.Session_ID || ');'
  FROM TherapyDays d JOIN Session s ON s.ID = d.Session_ID JOIN TherapyDays t ON t.Therapy_ID = d.Therapy_ID AND t.Day_Nr = 3 AND t.Session_Nr = d.Session_Nr
  WHERE d.Day_Nr = 1 ORDER BY d.Session_Nr;" >"$work/paste.sql"
runs=50
anchor=0
for _ in $(seq 1 $runs); do
  t=$({ echo ".timer on"; echo "BEGIN IMMEDIATE;"; cat "$work/paste.sql"; echo "COMMIT;"; } |
      sqlite3 "$work/Data.db" 2>&1 | awk '/^Run Time:/ { s += $4 } END { printf "%.4f\n", s * 1000 }')
  anchor=$(echo "$anchor + $t" | bc -l)
done
anchor=$(echo "$anchor / $runs" | bc -l)

ratio() { echo "$1 / $2" | bc -l; }
verdict() { [ "$(echo "$1 <= $2" | bc -l)" = 1 ] && echo ok || echo MISSED; }
r1=$(ratio "$fill" "$bare")
r2=$(ratio "$paste" "$anchor")
printf 'fill 14 grids (20-day program)  ours %8.3f ms  bare views %8.3f ms  ratio %5.2f  target <= 2  %s\n' \
  "$fill" "$bare" "$r1" "$(verdict "$r1" 2)"
printf 'paste a day of 4 sessions       ours %8.3f ms  sqlite3    %8.3f ms  ratio %5.2f  target <= 2  %s\n' \
  "$paste" "$anchor" "$r2" "$(verdict "$r2" 2)"
