#!/usr/bin/env bash
# Runs the desktop program under Xvfb against velquin-devsim with a client program written
# into slot 1, and saves a screenshot of the Programs page with the device connected.
# Checks that the device was identified and read (the status bar's green "connected" text
# is on the screen) and leaves the picture in the screenshots folder.
#
# Usage: programs_page_screenshot.sh PROGRAM_MANAGER CLI DEVSIM OUT_DIR
set -euo pipefail
pm=$1 cli=$2 devsim=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x_session.sh"
require_tools xvfb-run import sqlite3 convert
start_work
mkdir -p "$out"

# A practice with one client and a two-day client program.
"$cli" init-db --program-dir "$work/pd" >/dev/null
sqlite3 "$work/pd/Data.db" <<'SQL'
INSERT INTO Patient (Name,FirstName) VALUES ('Doe','Jane');
INSERT INTO Therapy (Name,DayCount,Template,Client_ID,CreateDate,Status,Source_ID)
  VALUES ('Morning calm',2,0,1,'2026-12-01 10:00:00',0,-1);
INSERT INTO Session (Language,Sourcepath,TrackDur,Delay,Presession,C1_1,C1_2,C2_1,C2_2,StartVol,Balance,BoneBoost,MicOpen_ID,Trigger_ID,MicTrigger_ID)
  VALUES ('Pedagogic','GR_01.WAV',20,10,100,5,-5,-5,5,-36,10,6,1,3,2),
         ('Reading 3','RD_02.WAV',15,3,6,5,-5,-5,5,-36,10,6,1,3,2),
         ('Pedagogic','GR_03.WAV',20,10,100,5,-5,-5,5,-36,10,6,1,3,2);
INSERT INTO TherapyDays (Therapy_ID,Day_Nr,Session_Nr,Session_ID) VALUES (1,1,1,1),(1,1,2,2),(1,2,1,3);
SQL

start_sim "$devsim"
export VELQUIN_DEVICE_SIM="$work/sim.sock"
"$cli" send-program --program-dir "$work/pd" 1 1

shot="$out/programs-page.png"
rm -f "$shot"
cat >"$work/inside.sh" <<INSIDE
frames() { "$devsim" ctl --socket "$work/sim.sock" status | sed -n 's/^frames \\([0-9]*\\).*/\\1/p'; }
base=\$(frames)
# The tests run with the offscreen platform; this one shows a real window.
QT_QPA_PLATFORM=xcb VELQUIN_PROGRAM_DIR="$work/pd" "$pm" &
pm_pid=\$!
# Wait until the program has identified the device and read its tables: the simulator
# sees no further frames once the reading is done.
before=\$(frames); stable=0
for _ in \$(seq 1 120); do
  sleep 0.5
  now=\$(frames)
  if [ "\$now" = "\$before" ] && [ "\$now" -gt "\$base" ]; then stable=\$((stable + 1)); else stable=0; fi
  before=\$now
  [ \$stable -ge 4 ] && break
done
import -window root "$shot"
kill \$pm_pid; wait \$pm_pid 2>/dev/null || true
INSIDE
run_inside 1280x900x24
[ -s "$shot" ] || { echo "no screenshot taken"; exit 1; }
# The status bar (the bottom of the screen; the green picture buttons sit higher) writes
# "Your device ... is connected!" in green (0, 128, 0).
green=$(convert "$shot" -gravity south -crop 1280x200+0+0 +repage -fuzz 25% -fill magenta -opaque "rgb(0,128,0)" -fill black +opaque magenta \
  -fill white -opaque magenta -format "%[fx:mean*w*h]" info: 2>/dev/null || echo 0)
echo "screenshot: $shot (green text pixels: ${green%.*})"
[ "${green%.*}" -gt 200 ] || { echo "the device is not shown as connected"; exit 1; }
