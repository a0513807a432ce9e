#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the built program under a headless Wayland compositor, with no X
# server to fall back on, and checks that it maps its window with its title,
# as the Wayland protocol that it sends shows, and that SIGTERM then closes
# the window and ends the program by the signal, as on X.
#   program_under_wayland_test.sh PATH-TO-wavheader
set -euo pipefail
program=$1
title="Creates WAV file from ANY INPUT FILE"

work=$(mktemp -d)
weston_pid=
app_pid=
finish() {
  set +e
  for pid in $app_pid $weston_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap '[ "$BASHPID" = $$ ] && finish' EXIT
fail() {
  echo "FAIL: $*"
  echo "--- the program's protocol and messages (the end)"
  tail -n 40 "$work/program.log" 2>/dev/null
  echo "--- weston"
  cat "$work/weston.log"
  exit 1
}

mkdir -m 700 "$work/runtime"
socket=wavheader-test
XDG_RUNTIME_DIR="$work/runtime" weston --backend=headless-backend.so --socket="$socket" --no-config \
  --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 400); do
  [ -S "$work/runtime/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.05
done
[ -S "$work/runtime/$socket" ] || fail "weston made no socket"

# WAYLAND_DEBUG=1: the client library prints every request that the program
# sends, one a line, on its standard error.
env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=1 \
  "$program" >"$work/program.log" 2>&1 &
app_pid=$!

# Mapped: the toplevel has the title, and a buffer is attached to its
# surface and committed after that.
mapped() {
  awk -v title="set_title(\"$title\")" '
    index($0, title) { titled = 1 }
    titled && /wl_surface@[0-9]+\.attach\(wl_buffer@/ { attached = 1 }
    attached && /wl_surface@[0-9]+\.commit\(\)/ { found = 1; exit }
    END { exit !found }' "$work/program.log"
}
for _ in $(seq 400); do
  mapped && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.05
done
mapped || fail "no window titled \"$title\" was mapped"
echo "the window \"$title\" is mapped under Wayland"

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = $((128 + 15)) ] || fail "status $status after SIGTERM, not that of the signal"
grep -q 'xdg_toplevel@[0-9]*\.destroy()' "$work/program.log" || fail "the window was not closed before the end"
echo "ok"
