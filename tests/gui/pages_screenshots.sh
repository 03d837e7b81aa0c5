#!/usr/bin/env bash
# Runs the desktop program under Xvfb (with openbox) against velquin-devsim on the sample
# practice, at 100 % and at 200 % (QT_SCALE_FACTOR=2), and photographs every page. The pages
# are reached the way a keyboard user does: Alt and the page's letter; on the Programs page a
# client is found by typing part of a first name into the client choice (Alt+I) and picking
# the match with Down and Return. Leaves page-<name>-<scale>.png in the screenshots folder and
# checks that every page was shown (the pictures differ) and that the window, title bar and
# borders included, lies inside the 1920 x 1080 screen at both scales. The same again in
# German (LANG=de_DE.UTF-8, the German pages' Alt keys), left in page-<name>-<scale>-de.png.
#
# Usage: pages_screenshots.sh PROGRAM_MANAGER CLI DEVSIM OUT_DIR
set -euo pipefail
pm=$1 cli=$2 devsim=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x_session.sh"
require_tools xvfb-run openbox xdotool xprop xwininfo import convert compare
start_work
mkdir -p "$out"

"$cli" sample-practice --program-dir "$work/pd" >/dev/null
start_sim "$devsim"

pages_en="p:programs d:devices g:configuration t:tools b:about"
pages_de="p:programs g:devices a:configuration t:tools b:about"
for run in 1:en 2:en 1:de 2:de; do
  scale=${run%%:*} lang=${run#*:}
  pct=$((scale * 100))
  if [ "$lang" = de ]; then
    pages=$pages_de suffix=-de language="LANG=de_DE.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE="
  else
    pages=$pages_en suffix= language="LANG=C.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE="
  fi
  rm -f "$out"/page-*-"$pct$suffix".png
  cat >"$work/inside.sh" <<INSIDE
set -u
work="$work"
source "$here/x_session.sh"
openbox >/dev/null 2>&1 &
wm=\$!
sleep 0.5
env $language QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale VELQUIN_PROGRAM_DIR="$work/pd" \
  VELQUIN_DEVICE_SIM="$work/sim.sock" "$pm" >"$work/pm.log" 2>&1 &
pm_pid=\$!
wait_main
# The device is identified and read (the splash is gone by then), then the client choice:
# Alt+I and part of a first name.
sleep 4
find_main
timeout 5 xdotool windowactivate "\$win" 2>/dev/null || true
sleep 0.5
# The frame as the window manager draws it: the window where xwininfo places it (xdotool
# counts the decoration twice) and the extents of its decoration.
find_main
geo=\$(timeout 5 xwininfo -id "\$win" 2>/dev/null)
x=\$(echo "\$geo" | sed -n 's/.*Absolute upper-left X: *//p')
y=\$(echo "\$geo" | sed -n 's/.*Absolute upper-left Y: *//p')
w=\$(echo "\$geo" | sed -n 's/.*Width: *//p')
h=\$(echo "\$geo" | sed -n 's/.*Height: *//p')
extents=\$(timeout 5 xprop -id "\$win" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
echo "\$x \$y \$w \$h \${extents:-0,0,0,0}" >"$out/window-$pct$suffix.txt"
timeout 5 xdotool key --clearmodifiers alt+i
sleep 0.3
timeout 5 xdotool type --delay 60 dani
sleep 0.5
timeout 5 xdotool key Down Return
sleep 1
for page in $pages; do
  key=\${page%%:*} name=\${page#*:}
  timeout 5 xdotool key --clearmodifiers alt+\$key
  sleep 1.2
  for _ in 1 2 3; do
    find_main
    timeout 20 import -window "\$win" "$out/page-\$name-$pct$suffix.png" 2>/dev/null && break
    sleep 1
  done
done
kill \$pm_pid 2>/dev/null; sleep 0.5; kill -9 \$pm_pid 2>/dev/null || true
kill \$wm 2>/dev/null || true
INSIDE
  run_inside 1920x1080x24
done

fail=0
for shots in 100 200 100-de 200-de; do
  prev=
  for page in $pages_en; do
    shot="$out/page-${page#*:}-$shots.png"
    [ -s "$shot" ] || { echo "no screenshot $shot"; fail=1; continue; }
    if [ -n "$prev" ] && [ "$(compare -metric AE "$prev" "$shot" null: 2>&1 || true)" = "0" ]; then
      echo "$shot shows the same as $prev: the page did not change"
      fail=1
    fi
    prev=$shot
  done
done
# The German run shows other texts than the English one on every page.
for page in $pages_en; do
  for scale in 100 200; do
    en="$out/page-${page#*:}-$scale.png" de="$out/page-${page#*:}-$scale-de.png"
    [ -s "$en" ] && [ -s "$de" ] || continue
    if [ "$(compare -metric AE "$en" "$de" null: 2>&1 || true)" = "0" ]; then
      echo "$de shows the same as $en: the page is not in German"
      fail=1
    fi
  done
done
# The whole window, title bar and borders included, lies on the screen at both scales.
for shots in 100 200 100-de 200-de; do
  geometry="$out/window-$shots.txt"
  [ -s "$geometry" ] || { echo "no window geometry for $shots"; fail=1; continue; }
  read -r x y w h extents <"$geometry"
  IFS=, read -r left right top bottom <<<"$extents"
  if [ $((x - left)) -lt 0 ] || [ $((y - top)) -lt 0 ] ||
     [ $((x + w + right)) -gt 1920 ] || [ $((y + h + bottom)) -gt 1080 ]; then
    echo "the $shots window ($w x $h at $x,$y, frame $extents) is not inside the 1920 x 1080 screen"
    fail=1
  fi
done
ls "$out"/page-*.png
exit $fail
