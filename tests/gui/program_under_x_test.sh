#!/usr/bin/env bash
# Starts the built program in a private X server and checks that its window
# appears with its title and its client size.
#   program_under_x_test.sh PATH-TO-wavheader
set -euo pipefail
program=$1
title="Creates WAV file from ANY INPUT FILE"

work=$(mktemp -d)
xvfb_pid=
app_pid=
finish() {
  set +e
  for pid in $app_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap finish EXIT

# The server picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

unset QT_QPA_PLATFORM
"$program" >"$work/program.log" 2>&1 &
app_pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name "^${title}\$" | head -n1) || true
if [ -z "$window" ]; then
  echo "no window named \"$title\" appeared"
  cat "$work/program.log"
  exit 1
fi
info=$(xwininfo -id "$window")
name=$(sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p' <<<"$info")
width=$(awk '/^ *Width:/ {print $2}' <<<"$info")
height=$(awk '/^ *Height:/ {print $2}' <<<"$info")
echo "window \"$name\", ${width}x${height}"
[ "$name" = "$title" ] || { echo "wrong title"; exit 1; }
[ "$width" = 517 ] && [ "$height" = 544 ] || { echo "wrong size, expected 517x544"; exit 1; }
kill -0 "$app_pid" || { echo "the program ended"; exit 1; }
echo "ok"
