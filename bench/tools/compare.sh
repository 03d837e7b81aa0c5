#!/usr/bin/env bash
# Import from another database and backup, against their anchors:
#  - velquin-cli import-db --custom-and-clients taking over every customized template, client
#    and client program of a practice with 1,000 clients x 3 programs x 13 days x 4 sessions,
#    against the sqlite3 shell copying the same rows with ATTACH and INSERT ... SELECT in one
#    transaction (target <= 1.5);
#  - the backup of a 50 MB database against cp of the same file (target <= 1.2).
# The import's two sides are whole processes timed the same way; each figure is the median of
# the runs.
#
# Usage: bench/tools/compare.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
cli="$build/bin/velquin-cli"
[ -x "$cli" ] && [ -x "$build/bin/bench_backup" ] || { echo "build velquin-cli and bench_backup first" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=5

now_ms() { date +%s%N | awk '{ printf "%.3f\n", $1 / 1000000 }'; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# ------------------------------------------------------------------ the source practice
mkdir -p "$work/source" "$work/empty"
"$cli" init-db --program-dir "$work/source" >/dev/null
"$cli" init-db --program-dir "$work/empty" >/dev/null
sqlite3 "$work/source/Data.db" <<'SQL'
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO Patient (ID, Name, FirstName, ShortName, City, Birthdate, Gender, Def_Balance)
SELECT i, 'Client ' || i, 'First ' || i, 'C' || i, 'Town', '1980-01-01T00:00:00', 'F', 0 FROM n;
-- 3,000 client programs and 10 CUSTOM templates, each of 13 days with 4 sessions.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3010)
INSERT INTO Therapy (ID, Name, Client_ID, DayCount, CreateDate, Comment, Template, Status,
                     AliasTherapyName, Source_ID, AutoPlay, AllowReplay, Customized, CustomType)
SELECT i, 'Program ' || i, CASE WHEN i <= 3000 THEN (i + 2) / 3 END, 13,
       '2024-01-01T00:00:00', '', CASE WHEN i <= 3000 THEN 0 ELSE 1 END, 0, '', -1, 0, 0,
       CASE WHEN i <= 3000 THEN 0 ELSE 1 END, 0 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 3010 * 52 - 1)
INSERT INTO Session (ID, Duration, Sourcepath, Language, C1_1, C1_2, C2_1, C2_2, Delay,
                     Presession, Filtering, HPSlope, HPFilter, Start_f, Stop_f, ReverseSweep,
                     MicOpen_ID, BoneBoost, Balance, Trigger_ID, StartVol, Predef_Filter,
                     MicTrigger_ID, FilterMode, MicFlag, HSOffset, Peak, RepeatFlag,
                     MicTime_ID, SessName, Gating, TrackDur, BoneAir)
SELECT i + 1, 30, 'GR_' || (i % 52) || '.WAV', 'Pedagogic', 5, -5, -5, 5, 10, 100, 0, 24, 500,
       500, NULL, 0, 1, 6, 10, 3, -36, 0, 2, 0, i % 2, 0, 0, i % 2, 2 * (i % 2), '', 0, 20, 0
FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 3010 * 52 - 1)
INSERT INTO TherapyDays (Therapy_ID, Day_Nr, Session_Nr, Session_ID)
SELECT i / 52 + 1, (i % 52) / 4 + 1, i % 4 + 1, i + 1 FROM n;
COMMIT;
SQL

# The anchor: the same rows, IDs moved past the target's own, in one transaction.
cat > "$work/anchor.sql" <<SQL
ATTACH '$work/source/Data.db' AS s;
PRAGMA foreign_keys=ON;
BEGIN IMMEDIATE;
CREATE TEMP TABLE o AS SELECT (SELECT IFNULL(MAX(ID), 0) FROM main.Patient) AS p,
  (SELECT IFNULL(MAX(ID), 0) FROM main.Therapy) AS t,
  (SELECT IFNULL(MAX(ID), 0) FROM main.Session) AS se;
INSERT INTO main.Patient (ID,Name,FirstName,ShortName,Device_ID,Pwd,Street,ZipCode,City,State,
  Country,TelNr,Birthdate,Gender,Def_Balance,Def_HeadsetType,Def_MicTrigger,Comment)
SELECT ID + (SELECT p FROM o),Name,FirstName,ShortName,Device_ID,Pwd,Street,ZipCode,City,State,
  Country,TelNr,Birthdate,Gender,Def_Balance,Def_HeadsetType,Def_MicTrigger,Comment FROM s.Patient;
INSERT INTO main.Therapy (ID,Name,Client_ID,DayCount,CreateDate,Comment,Template,Status,
  AliasTherapyName,Source_ID,AutoPlay,AllowReplay,Customized,CustomType)
SELECT ID + (SELECT t FROM o),Name,Client_ID + (SELECT p FROM o),DayCount,CreateDate,Comment,
  Template,0,AliasTherapyName,-1,AutoPlay,AllowReplay,Customized,CustomType FROM s.Therapy
WHERE Client_ID > 0 OR (Customized = 1 AND CustomType = 0 AND Template = 1);
INSERT INTO main.Session (ID,Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,
  Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,
  StartVol,Predef_Filter,MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,
  SessName,Gating,TrackDur,BoneAir)
SELECT ID + (SELECT se FROM o),Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,
  Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,
  StartVol,Predef_Filter,MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,
  SessName,Gating,TrackDur,BoneAir FROM s.Session;
INSERT INTO main.TherapyDays (Therapy_ID,Day_Nr,Session_Nr,Session_ID)
SELECT Therapy_ID + (SELECT t FROM o),Day_Nr,Session_Nr,Session_ID + (SELECT se FROM o)
FROM s.TherapyDays;
COMMIT;
SQL

ours_import=() anchor_import=()
for _ in $(seq 1 $runs); do
  rm -rf "$work/t1" "$work/t2"; cp -r "$work/empty" "$work/t1"; cp -r "$work/empty" "$work/t2"
  t0=$(now_ms); sqlite3 "$work/t2/Data.db" < "$work/anchor.sql"; t1=$(now_ms)
  anchor_import+=("$(echo "$t1 - $t0" | bc -l)")
  t0=$(now_ms)
  "$cli" import-db --program-dir "$work/t1" "$work/source/Data.db" --custom-and-clients >/dev/null
  t1=$(now_ms)
  ours_import+=("$(echo "$t1 - $t0" | bc -l)")
done
# Both sides copied the same rows.
for table in Patient Therapy TherapyDays Session; do
  a=$(sqlite3 "$work/t1/Data.db" "SELECT count(*) FROM $table")
  b=$(sqlite3 "$work/t2/Data.db" "SELECT count(*) FROM $table")
  [ "$a" = "$b" ] || { echo "row counts differ in $table: $a vs $b" >&2; exit 1; }
done
oi=$(printf '%s\n' "${ours_import[@]}" | median)
ai=$(printf '%s\n' "${anchor_import[@]}" | median)
printf 'import: ours %.1f ms, sqlite3 ATTACH + INSERT...SELECT %.1f ms, ratio %.2f (target <= 1.5)\n' \
  "$oi" "$ai" "$(echo "$oi / $ai" | bc -l)"

# ------------------------------------------------------------------ backup of 50 MB
mkdir -p "$work/big"
"$cli" init-db --program-dir "$work/big" >/dev/null
sqlite3 "$work/big/Data.db" "CREATE TABLE Filler (B BLOB);
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12800)
  INSERT INTO Filler SELECT randomblob(4000) FROM n;"
size=$(stat -c %s "$work/big/Data.db")
# The program's own backup is timed inside the process, as the Tools page runs it;
# velquin-cli's start before it (libraries, settings, database open) is printed apart.
read -r ob ab < <("$build/bin/bench_backup" "$work/big/Data.db" 7 | sed 's/backup_ms=//; s/cp_ms=//')
cli_backup=()
for _ in $(seq 1 $runs); do
  rm -f "$work/big/"*.bak
  t0=$(now_ms); "$cli" backup --program-dir "$work/big" >/dev/null; t1=$(now_ms)
  cli_backup+=("$(echo "$t1 - $t0" | bc -l)")
  cmp -s "$work/big/Data.db" "$work/big/"*_00.bak || { echo "backup differs" >&2; exit 1; }
done
cb=$(printf '%s\n' "${cli_backup[@]}" | median)
printf 'backup of %d MB: ours %.1f ms, cp %.1f ms, ratio %.2f (target <= 1.2); velquin-cli backup as a whole process %.1f ms\n' \
  "$((size / 1000000))" "$ob" "$ab" "$(echo "$ob / $ab" | bc -l)" "$cb"
