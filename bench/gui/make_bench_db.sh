#!/usr/bin/env bash
# Builds a large practice database for the window benchmarks: 2,000 clients, 10,000 client
# programs (five per client, 20 days of 4 sessions for the first program of each client,
# 3 days for the others) and 200 templates of 20 days. SCALE multiplies the clients and
# their programs (10: 20,000 clients, 100,000 client programs); the templates stay 200.
#
# Usage: bench/gui/make_bench_db.sh VELQUIN_CLI PROGRAM_DIR [SCALE]
set -euo pipefail
cli=$1
dir=$2
scale=${3:-1}
[[ "$scale" =~ ^[1-9][0-9]*$ ]] || { echo "SCALE must be a whole number from 1" >&2; exit 1; }
clients=$((2000 * scale))
mkdir -p "$dir"
rm -f "$dir/Data.db"
"$cli" init-db --program-dir "$dir" >/dev/null
sqlite3 "$dir/Data.db" <<SQL
PRAGMA foreign_keys=OFF;
BEGIN;
-- Templates 1..200: SR, CUSTOM and ER in turn.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO Therapy (ID,Name,DayCount,CreateDate,Comment,Template,Status,AliasTherapyName,Source_ID,AutoPlay,AllowReplay,Customized,CustomType)
SELECT i, 'Template ' || i, 20, '2026-01-01 10:00:00', '', 1, 0, '', -1, 0, 0, (i % 3) <> 0, (i % 3) = 2 FROM n;
-- Clients 1..$clients.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $clients)
INSERT INTO Patient (ID,Name,FirstName,ShortName) SELECT i, 'Client' || printf('%05d', i), 'First' || i, 'C' || i FROM n;
-- Client programs from 1001 on: five per client.
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5 * $clients - 1)
INSERT INTO Therapy (ID,Name,Client_ID,DayCount,CreateDate,Comment,Template,Status,AliasTherapyName,Source_ID,AutoPlay,AllowReplay)
SELECT 1001 + i, 'Program ' || i, 1 + i / 5, CASE WHEN i % 5 = 0 THEN 20 ELSE 3 END, '2026-06-01 10:00:00', '', 0, 0, 'Alias ' || i, 1 + i % 200, 0, 0 FROM n;
-- Slots and sessions: every program gets DayCount days of 4 sessions.
CREATE TEMP TABLE slots AS
WITH RECURSIVE d(day) AS (SELECT 1 UNION ALL SELECT day + 1 FROM d WHERE day < 20),
     s(nr) AS (SELECT 1 UNION ALL SELECT nr + 1 FROM s WHERE nr < 4)
SELECT t.ID AS tid, d.day AS day, s.nr AS nr FROM Therapy t, d, s WHERE d.day <= t.DayCount;
INSERT INTO Session (ID,Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,StartVol,Predef_Filter,MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,SessName,Gating,TrackDur,BoneAir)
SELECT rowid, 30, 'GR_' || (rowid % 50) || '.WAV', 'Pedagogic', 5, -5, -5, 5, 10, 100, 0, 24, 500, 500, null, 0, 1, 6, 10, 3, -36, 0, 2, 0, 0, 0, 0, 0, 0, '', 0, 20, 0 FROM slots;
INSERT INTO TherapyDays (Therapy_ID,Session_ID,Day_Nr,Session_Nr) SELECT tid, rowid, day, nr FROM slots;
COMMIT;
SQL
"$cli" db-info --program-dir "$dir"
