#!/usr/bin/env bash
# The real program's window on a real X server belongs to its launcher: the class instance of
# the main window (WM_CLASS) is the StartupWMClass of the desktop entry, so a dock shows the
# window under the launcher's icon and name.
#
# Usage: window_class.sh PROGRAM_MANAGER CLI DESKTOP_ENTRY
set -euo pipefail
pm=$1 cli=$2 entry=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x_session.sh"
require_tools xvfb-run xdotool xprop
wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wanted" ] || { echo "$entry has no StartupWMClass"; exit 1; }
start_work
"$cli" init-db --program-dir "$work/pd" >/dev/null

cat >"$work/inside.sh" <<INSIDE
QT_QPA_PLATFORM=xcb VELQUIN_PROGRAM_DIR="$work/pd" "$pm" &
pm_pid=\$!
# The main window carries the application title; the splash before it has no title bar text
# of its own, so the search waits for the main window's tab bar to be up.
win=
for _ in \$(seq 1 120); do
  for w in \$(xdotool search --onlyvisible --name '^Velquin Program Manager\$' 2>/dev/null); do
    # The main window is the big one; the splash is 990 x 590.
    [ "\$(xdotool getwindowgeometry "\$w" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')" != 990 ] && win=\$w
  done
  [ -n "\$win" ] && break
  sleep 0.5
done
[ -n "\$win" ] && xprop -id "\$win" WM_CLASS > "$work/class.txt"
kill \$pm_pid; wait \$pm_pid 2>/dev/null || true
INSIDE
run_inside 1280x900x24
[ -s "$work/class.txt" ] || { echo "the main window did not appear"; exit 1; }
cat "$work/class.txt"
# WM_CLASS(STRING) = "instance", "class"
instance=$(sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)".*/\1/p' "$work/class.txt")
[ "$instance" = "$wanted" ] || { echo "window class instance \"$instance\" is not StartupWMClass \"$wanted\""; exit 1; }
echo "window class instance and StartupWMClass agree: $wanted"
