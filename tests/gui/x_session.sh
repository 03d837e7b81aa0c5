# Steps the window scripts share: sourced by them and by the scripts they run inside the X
# server, never run on its own.

# require_tools TOOL...: stops with the install hint when one of the tools is missing.
require_tools() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --tests)"; exit 1; }
  done
}

# start_work: a temporary folder in $work, removed at exit together with a simulator that
# start_sim started. The program allows one instance per user, and other window tests may
# run the program at the same time: every script gets a session of its own.
start_work() {
  work=$(mktemp -d)
  sim_pid=
  trap stop_work EXIT
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
}
stop_work() {
  [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}

# start_sim DEVSIM: the simulated device with five slots on $work/sim.sock, once it serves.
start_sim() {
  "$1" --socket "$work/sim.sock" --state "$work/state.json" --slots 5 >"$work/sim.log" 2>&1 &
  sim_pid=$!
  local _
  for _ in $(seq 1 100); do grep -q serving "$work/sim.log" 2>/dev/null && break; sleep 0.1; done
}

# run_inside SCREEN: runs $work/inside.sh in an X server of that size ("1920x1080x24").
# xvfb-run is a POSIX shell script that drops exported shell functions, so the steps inside
# the X server go into a script file of their own, which sources this file again.
run_inside() {
  xvfb-run -a -s "-screen 0 $1" bash "$work/inside.sh" 2>&1 | grep -v XDG_RUNTIME_DIR || true
}

# find_main: sets $win to the main window, the largest visible window of the program's name
# (the splash carries the name too, until it goes). Looked up again before every use.
find_main() {
  local id best=0 WIDTH HEIGHT X Y SCREEN WINDOW
  win=
  for id in $(timeout 5 xdotool search --onlyvisible --name '^Velquin Program Manager$' 2>/dev/null); do
    eval "$(timeout 5 xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    [ "$WIDTH" -gt "$best" ] && { best=$WIDTH; win=$id; }
  done
  return 0
}

# wait_main: waits up to 20 s for the main window; stops with the program's log otherwise.
wait_main() {
  local _
  for _ in $(seq 1 100); do
    find_main
    [ -n "$win" ] && return 0
    sleep 0.2
  done
  echo "the main window never appeared"
  cat "$work/pm.log" 2>/dev/null
  exit 1
}
