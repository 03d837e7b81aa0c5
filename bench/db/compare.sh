#!/usr/bin/env bash
# Copy of a 20-day, 4-session program and deletion of a client with ten such programs:
# our storage operations against the sqlite3 shell running the same statements in one
# transaction on a copy of the same file. Prints both times and the ratio (target <= 1.5).
#
# Usage: bench/db/compare.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/bin/velquin-cli"
bench="$build/bin/bench_db"
[ -x "$cli" ] && [ -x "$bench" ] || { echo "build velquin-cli and bench_db first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A database with the template program 1: 20 days x 4 sessions.
mkdir -p "$work/ours" "$work/anchor"
"$cli" init-db --program-dir "$work/ours" >/dev/null
{
  echo "BEGIN;"
  echo "INSERT INTO Therapy (ID,Name,DayCount,Template,Status,Source_ID,Customized,CustomType) VALUES (1,'Template',20,1,0,-1,0,0);"
  for d in $(seq 1 20); do for n in 1 2 3 4; do
    echo "INSERT INTO Session (Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,StartVol,Predef_Filter,MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,SessName,Gating,TrackDur,BoneAir) VALUES (30,'GR_$d$n.WAV','Pedagogic',5,-5,-5,5,10,100,0,24,500,500,null,0,1,6,10,3,-36,0,2,0,0,0,0,0,0,'',0,20,0);"
    echo "INSERT INTO TherapyDays (Therapy_ID,Day_Nr,Session_Nr,Session_ID) VALUES (1,$d,$n,last_insert_rowid());"
  done; done
  echo "COMMIT;"
} | sqlite3 "$work/ours/Data.db"
cp "$work/ours/Data.db" "$work/anchor/Data.db"

# The anchor: the same INSERT ... SELECT statements in one transaction, per copy.
copy_sql() {  # $1 = client id or empty for a template copy
  echo "PRAGMA foreign_keys=ON;"
  echo "BEGIN IMMEDIATE;"
  if [ -z "${1:-}" ]; then
    echo "INSERT INTO Therapy (Name,DayCount,Comment,Template,Status,AliasTherapyName,Source_ID,AllowReplay,AutoPlay,CreateDate,Customized,CustomType) VALUES ('Copy',20,'',1,0,'',1,0,0,datetime('now'),1,0);"
  else
    echo "INSERT INTO Therapy (Client_ID,Source_ID,Name,Template,DayCount,Comment,Status,AliasTherapyName,AllowReplay,AutoPlay,CreateDate) SELECT $1,1,'Copy',0,DayCount,Comment,0,'',AllowReplay,AutoPlay,datetime('now') FROM Therapy WHERE ID = 1;"
  fi
  echo "CREATE TEMP TABLE IF NOT EXISTS t(id INTEGER); DELETE FROM t; INSERT INTO t SELECT last_insert_rowid();"
  sqlite3 "$work/anchor/Data.db" "SELECT Session_ID, Day_Nr, Session_Nr FROM TherapyDays WHERE Therapy_ID = 1 ORDER BY Day_Nr, Session_Nr;" |
  while IFS='|' read -r sid d n; do
    echo "INSERT INTO Session (Sourcepath,Duration,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,StartVol,Predef_Filter,FilterMode,MicTrigger_ID,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,SessName,Gating,TrackDur,BoneAir) SELECT Sourcepath,Duration,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,StartVol,Predef_Filter,FilterMode,MicTrigger_ID,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,SessName,Gating,TrackDur,BoneAir FROM Session WHERE (ID = $sid);"
    echo "INSERT INTO TherapyDays (Therapy_ID,Day_Nr,Session_Nr,Session_ID) VALUES ((SELECT id FROM t),$d,$n,last_insert_rowid());"
  done
  echo "COMMIT;"
}

# Sum of the shell's own timer over every statement (process start-up is not counted).
timed() {  # stdin: SQL; prints milliseconds
  { echo ".timer on"; cat; } | sqlite3 "$work/anchor/Data.db" 2>&1 |
    awk '/^Run Time:/ { s += $4 } END { printf "%.3f\n", s * 1000 }'
}

copies=30
copy_sql "" > "$work/copy.sql"
anchor_copy=0
for _ in $(seq 1 $copies); do
  t=$(timed < "$work/copy.sql"); anchor_copy=$(echo "$anchor_copy + $t" | bc -l)
done
anchor_copy=$(echo "$anchor_copy / $copies" | bc -l)

deletes=15
anchor_delete=0
for _ in $(seq 1 $deletes); do
  client=$(sqlite3 "$work/anchor/Data.db" "INSERT INTO Patient (Name) VALUES ('Bench'); SELECT last_insert_rowid();")
  for _ in $(seq 1 10); do copy_sql "$client" | sqlite3 "$work/anchor/Data.db" >/dev/null; done
  t=$(timed <<SQL
PRAGMA foreign_keys=ON;
BEGIN IMMEDIATE;
DELETE FROM Session WHERE ID IN (SELECT Session_ID FROM TherapyDays WHERE Therapy_ID IN (SELECT ID FROM Therapy WHERE Client_ID = $client));
DELETE FROM Therapy WHERE Client_ID = $client;
DELETE FROM Patient WHERE ID=$client;
COMMIT;
SQL
)
  anchor_delete=$(echo "$anchor_delete + $t" | bc -l)
done
anchor_delete=$(echo "$anchor_delete / $deletes" | bc -l)

ours=$("$bench" --db "$work/ours/Data.db" --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_CopyProgram/ { c = $4 } /BM_DeleteClient/ { d = $4 } END { print c, d }')
ours_copy=${ours% *}
ours_delete=${ours#* }

printf 'copy 20x4 program:   ours %.3f ms  sqlite3 shell %.3f ms  ratio %.2f (target <= 1.5)\n' \
  "$ours_copy" "$anchor_copy" "$(echo "$ours_copy / $anchor_copy" | bc -l)"
printf 'delete client (10x): ours %.3f ms  sqlite3 shell %.3f ms  ratio %.2f (target <= 1.5)\n' \
  "$ours_delete" "$anchor_delete" "$(echo "$ours_delete / $anchor_delete" | bc -l)"
