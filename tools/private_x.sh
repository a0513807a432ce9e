# SPDX-License-Identifier: MIT
# Sourced by scripts that run the program in a private X server. Makes the
# folder $work, starts Xvfb on a free display, points DISPLAY and
# XDG_RUNTIME_DIR at it, and on exit ends the program (its PID in $app_pid,
# when the script started one), the window manager (when
# start_window_manager started one) and the server and removes $work. Its
# helpers wait for the program's boxes to appear and to go.

work=$(mktemp -d)
xvfb_pid=
app_pid=
wm_pid=
private_x_finish() {
  set +e
  for pid in $app_pid $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap '[ "$BASHPID" = $$ ] && private_x_finish' EXIT

# The server picks a free display itself and writes its number to fd 3.
# -noreset: by default the server resets when its last client goes, and a
# client that connects meanwhile (the window manager after the first
# program has ended) is refused.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM

# Starts openbox, which frames and places windows as a desktop does, and
# returns once it has announced itself on the root window.
start_window_manager() {
  openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "the window manager did not start" >&2
  cat "$work/openbox.log" >&2
  return 1
}

# Prints the id of a visible window named "WAV Header" (a message box or the
# progress dialog) as soon as there is one, within $1 seconds.
wait_for_box() {
  local deadline=$((SECONDS + $1)) box
  while [ "$SECONDS" -le "$deadline" ]; do
    box=$(xdotool search --onlyvisible --name '^WAV Header$' 2>/dev/null | head -n1) || true
    if [ -n "$box" ]; then
      echo "$box"
      return 0
    fi
    sleep 0.05
  done
  return 1
}
# Waits until a window is no longer shown, within $2 seconds (10 by default).
wait_until_gone() {
  for _ in $(seq $((${2:-10} * 20))); do
    grep -q IsViewable <<<"$(xwininfo -id "$1" 2>/dev/null)" || return 0
    sleep 0.05
  done
  return 1
}
