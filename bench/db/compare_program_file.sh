#!/usr/bin/env bash
# Exporting and importing a 20-day, 4-session program file: our storage operations against
# the sqlite3 shell on a copy of the same database, running the same reads (export) and the
# same INSERT statements in one transaction (import). Prints both times and the ratios
# (target <= 1.5 each).
#
# Usage: bench/db/compare_program_file.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
cli="$build/bin/velquin-cli"
bench="$build/bin/bench_program_file"
[ -x "$cli" ] && [ -x "$bench" ] || { echo "build velquin-cli and bench_program_file first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A database with the CUSTOM program 1: 20 days x 4 sessions, every session with its own texts.
mkdir -p "$work/ours" "$work/anchor"
"$cli" init-db --program-dir "$work/ours" >/dev/null
{
  echo "BEGIN;"
  echo "INSERT INTO Therapy (ID,Name,DayCount,Comment,Template,Status,AliasTherapyName,Source_ID,AllowReplay,AutoPlay,CreateDate,Customized,CustomType) VALUES (1,'Twenty days',20,'For the benchmark',1,0,'',-1,0,0,'2024-03-05 14:30:15',1,0);"
  for d in $(seq 1 20); do for n in 1 2 3 4; do
    echo "INSERT INTO Session (Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,StartVol,Predef_Filter,MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,SessName,Gating,TrackDur,BoneAir) VALUES (30,'GR_${d}_$n~Mozart Symphony.WAV','Reading 3',5,-5,-5,5,3,6,1,24,500,500,8000,$((n % 2)),1,6,10,3,-36,0,2,1,$((d % 2)),0,0,$((n / 2 % 2)),2,'Session $d.$n',0,20,0);"
    echo "INSERT INTO TherapyDays (Therapy_ID,Day_Nr,Session_Nr,Session_ID) VALUES (1,$d,$n,last_insert_rowid());"
  done; done
  echo "COMMIT;"
} | sqlite3 "$work/ours/Data.db"
cp "$work/ours/Data.db" "$work/anchor/Data.db"
db="$work/anchor/Data.db"

# Sum of the shell's own timer over every statement (process start-up is not counted); the
# rows read go with the timer's lines to the pipe and are dropped there.
timed() {
  { echo ".timer on"; cat; } | sqlite3 "$db" 2>&1 |
    awk '/^Run Time:/ { s += $4 } END { printf "%.3f\n", s * 1000 }'
}

# Export: the reads the writer runs, the program row and its slots with their sessions.
cat > "$work/export.sql" <<'SQL'
SELECT Name,DayCount,CreateDate,Comment,Template,Status,AliasTherapyName,Source_ID,AutoPlay,AllowReplay,Customized,CustomType FROM Therapy WHERE (ID = 1);
SELECT TherapyDays.Day_Nr,TherapyDays.Session_Nr,Session.Duration,Session.Sourcepath,Session.Language,Session.C1_1,Session.C1_2,Session.C2_1,Session.C2_2,Session.Delay,Session.Presession,Session.Filtering,Session.HPSlope,Session.HPFilter,Session.Start_f,Session.Stop_f,Session.ReverseSweep,Session.MicOpen_ID,Session.BoneBoost,Session.Balance,Session.Trigger_ID,Session.StartVol,Session.Predef_Filter,Session.FilterMode,Session.MicTrigger_ID,Session.MicFlag,Session.HSOffset,Session.Peak,Session.RepeatFlag,Session.MicTime_ID,Session.SessName,Session.Gating,Session.TrackDur,Session.BoneAir FROM TherapyDays JOIN Session ON (Session.ID = Session_ID) WHERE (Therapy_ID = 1) AND (Day_Nr BETWEEN 1 AND 20) AND (Session_Nr BETWEEN 1 AND 4) ORDER BY TherapyDays.Day_Nr, TherapyDays.Session_Nr, TherapyDays.ID;
SQL
exports=50
anchor_export=0
for _ in $(seq 1 $exports); do
  t=$(timed < "$work/export.sql"); anchor_export=$(echo "$anchor_export + $t" | bc -l)
done
anchor_export=$(echo "$anchor_export / $exports" | bc -l)

# Import: the program row, then per slot its session and the slot, in one transaction, with the
# values the file carries. The new program's ID is known beforehand (NEXT).
sqlite3 "$db" "SELECT 'INSERT INTO Session (Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,StartVol,Predef_Filter,MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,SessName,Gating,TrackDur,BoneAir) VALUES (' ||
  Duration || ',' || quote(Sourcepath) || ',' || quote(Language) || ',' || C1_1 || ',' || C1_2 || ',' || C2_1 || ',' || C2_2 || ',' || Delay || ',' || Presession || ',' || Filtering || ',' || HPSlope || ',' || HPFilter || ',' || Start_f || ',' || Stop_f || ',' || ReverseSweep || ',' || MicOpen_ID || ',' || BoneBoost || ',' || Balance || ',' || Trigger_ID || ',' || StartVol || ',' || Predef_Filter || ',' || MicTrigger_ID || ',' || FilterMode || ',' || MicFlag || ',' || HSOffset || ',' || Peak || ',' || RepeatFlag || ',' || MicTime_ID || ',' || quote(SessName) || ',' || Gating || ',' || TrackDur || ',' || BoneAir || ');' || char(10) ||
  'INSERT INTO TherapyDays (Therapy_ID,Day_Nr,Session_Nr,Session_ID) VALUES (NEXT,' || Day_Nr || ',' || Session_Nr || ',last_insert_rowid());'
  FROM TherapyDays JOIN Session ON (Session.ID = Session_ID) WHERE Therapy_ID = 1 ORDER BY Day_Nr, Session_Nr;" > "$work/slots.sql"
imports=30
anchor_import=0
for _ in $(seq 1 $imports); do
  next=$(sqlite3 "$db" "SELECT seq + 1 FROM sqlite_sequence WHERE name = 'Therapy';")
  t=$({
    echo "PRAGMA foreign_keys=ON;"
    echo "BEGIN IMMEDIATE;"
    echo "INSERT INTO Therapy (Name,DayCount,Comment,Template,Status,AliasTherapyName,Source_ID,AllowReplay,AutoPlay,CreateDate,Customized,CustomType) VALUES ('Twenty days',20,'For the benchmark',1,0,'',-1,0,0,'2024-03-05 14:30:15',1,0);"
    sed "s/(NEXT,/($next,/" "$work/slots.sql"
    echo "COMMIT;"
  } | timed)
  anchor_import=$(echo "$anchor_import + $t" | bc -l)
done
anchor_import=$(echo "$anchor_import / $imports" | bc -l)

ours=$("$bench" --db "$work/ours/Data.db" --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_ExportProgram/ { e = $3 } /BM_ImportProgram/ { i = $3 } END { print e, i }')
ours_export=${ours% *}
ours_import=${ours#* }

printf 'export 20x4 program file: ours %.3f ms  sqlite3 shell %.3f ms  ratio %.2f (target <= 1.5)\n' \
  "$ours_export" "$anchor_export" "$(echo "$ours_export / $anchor_export" | bc -l)"
printf 'import 20x4 program file: ours %.3f ms  sqlite3 shell %.3f ms  ratio %.2f (target <= 1.5)\n' \
  "$ours_import" "$anchor_import" "$(echo "$ours_import / $anchor_import" | bc -l)"
