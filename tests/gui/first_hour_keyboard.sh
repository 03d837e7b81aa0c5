#!/usr/bin/env bash
# The first hour of work without the mouse: the desktop program on a real X server (Xvfb with
# openbox) against velquin-devsim on the sample practice, driven by key presses alone. A
# client is chosen by typing part of a first name (Alt+I), the client's first program opened
# and one of its days shown with the arrow keys (Alt+O), the first slot of the device chosen
# (Alt+C), the program sent (Alt+E), the Tools page opened (Alt+T) and the database saved
# (Alt+S, Return closes the box that says where). Not one mouse event is sent. At the end the
# device holds the client's program in slot 1 (read back with velquin-cli) and the backup is
# a copy of the practice's database.
#
# Usage: first_hour_keyboard.sh PROGRAM_MANAGER CLI DEVSIM
set -euo pipefail
pm=$1 cli=$2 devsim=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x_session.sh"
require_tools xvfb-run openbox xdotool sqlite3
start_work

"$cli" sample-practice --program-dir "$work/pd" >/dev/null
start_sim "$devsim"
before=$(VELQUIN_DEVICE_SIM="$work/sim.sock" "$cli" device-programs --program-dir "$work/pd")

cat >"$work/inside.sh" <<INSIDE
set -u
work="$work"
source "$here/x_session.sh"
openbox >/dev/null 2>&1 &
wm=\$!
sleep 0.5
env LANG=C.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE= QT_QPA_PLATFORM=xcb \
  VELQUIN_PROGRAM_DIR="$work/pd" VELQUIN_DEVICE_SIM="$work/sim.sock" "$pm" >"$work/pm.log" 2>&1 &
pm_pid=\$!
wait_main
# The device is identified and its slots read meanwhile.
sleep 4
find_main
timeout 5 xdotool windowactivate --sync "\$win" 2>/dev/null || true
sleep 0.5
key() { timeout 5 xdotool key --clearmodifiers "\$@"; sleep 0.4; }
# The client, by typing part of the first name.
key alt+i
timeout 5 xdotool type --delay 60 dani
sleep 0.4
key Down Return
sleep 0.8
# The client's first program; Right opens it with its days, Down shows the first day, Home
# goes back to the program, which is what is sent.
key alt+o
key Home Right Down
key Home
# The first slot of the device (the tree chooses the slot it takes the focus on), and the
# transfer.
key alt+c
key alt+e
sleep 4
# The backup, and the box that says where it went.
key alt+t
sleep 0.8
key alt+s
sleep 1.5
key Return
sleep 0.5
# Ctrl+Q ends the program through its close rules.
key ctrl+q
for _ in \$(seq 1 50); do kill -0 \$pm_pid 2>/dev/null || break; sleep 0.1; done
kill \$pm_pid 2>/dev/null; sleep 0.3; kill -9 \$pm_pid 2>/dev/null || true
kill \$wm 2>/dev/null || true
INSIDE
run_inside 1920x1200x24

fail=0
# Slot 1 holds the client's first program now; it was empty before.
after=$(VELQUIN_DEVICE_SIM="$work/sim.sock" "$cli" device-programs --program-dir "$work/pd")
first=$(sqlite3 "$work/pd/Data.db" \
  "SELECT p.Name FROM Therapy p JOIN Patient c ON c.ID = p.Client_ID
   WHERE c.FirstName LIKE 'Dani%' ORDER BY p.ID LIMIT 1" 2>/dev/null || true)
slot1_before=$(printf '%s\n' "$before" | grep -E '^P ?1[:[:space:]]' || true)
slot1_after=$(printf '%s\n' "$after" | grep -E '^P ?1[:[:space:]]' || true)
if [ -z "$first" ] || ! printf '%s' "$slot1_after" | grep -qF "$first"; then
  echo "slot 1 does not hold the client's first program \"$first\""
  echo "device before:"; printf '%s\n' "$before"
  echo "device after:"; printf '%s\n' "$after"
  fail=1
fi
if [ "$slot1_before" = "$slot1_after" ]; then
  echo "slot 1 did not change: $slot1_after"
  fail=1
fi
# One backup, a readable copy of the practice's database with its clients.
backups=("$work"/pd/*.bak)
if [ ! -f "${backups[0]}" ]; then
  echo "no backup was saved in the program folder"
  ls -la "$work/pd"
  fail=1
elif [ "$(sqlite3 "${backups[0]}" 'SELECT COUNT(*) FROM Patient')" != \
       "$(sqlite3 "$work/pd/Data.db" 'SELECT COUNT(*) FROM Patient')" ]; then
  echo "the backup ${backups[0]} does not hold the practice's clients"
  fail=1
fi
[ "$fail" = 0 ] || cat "$work/pm.log"
exit $fail
