#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the pictures of the README and docs/window.md from the real program
# in a private X server.
#   tools/screenshot.sh [OUTPUT.png]     (docs/window.png by default)
# opens on a folder holding song.raw, chooses that file, runs "Create a
# header" on it, answers both message boxes, and photographs the window.
#   tools/screenshot.sh --progress [OUTPUT.png]   (docs/progress.png)
# runs "Create a header" on a sparse file of 2,000,000,000 bytes instead,
# answers the announcement, and once the progress dialog shows, holds the
# program still, photographs the window with the dialog over it, both
# framed by a window manager, and ends the program, which removes its
# incomplete output.
# It builds the default preset, or takes the program from $BUILD_DIR when set.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${CORE_PACKAGES[@]}" "${GUI_PACKAGES[@]}" "${SCREENSHOT_PACKAGES[@]}"
progress=
if [ "${1:-}" = --progress ]; then
  progress=yes
  shift
fi
output=${1:-docs/window.png}
[ -n "$progress" ] && output=${1:-docs/progress.png}

build=${BUILD_DIR:-}
if [ -z "$build" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default >/dev/null
  build=build/default
fi

source tools/private_x.sh

# The program opens on its own folder: a copy of it beside the file to show.
sounds="$work/Sounds"
mkdir "$sounds"
cp "$build/app/wavheader" "$sounds/"
if [ -n "$progress" ]; then
  truncate -s 2000000000 "$sounds/song.raw"
else
  head -c 965312 /dev/zero >"$sounds/song.raw"
fi

# The progress dialog is a window of its own: a window manager frames it.
[ -n "$progress" ] && start_window_manager

(cd "$work" && exec "$sounds/wavheader") >"$work/program.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Creates WAV file from ANY INPUT FILE$' | head -n1)

# Places in the window's client area, in pixels: the first entry of the file
# list, and the button beside "Create a header".
xdotool mousemove --window "$window" 215 56 click 1
sleep 0.3
xdotool mousemove --window "$window" 464 224 click 1
# Waits until a box, a window of its own, has gone.
wait_until_gone() {
  for _ in $(seq 100); do
    grep -q IsViewable <<<"$(xwininfo -id "$1" 2>/dev/null)" || return 0
    sleep 0.1
  done
}
# The announcement, then "done!".
for answer in 1 2; do
  box=$(timeout 20 xdotool search --sync --onlyvisible --name '^WAV Header$' | head -n1)
  xdotool windowfocus --sync "$box" key Return
  wait_until_gone "$box"
  [ -n "$progress" ] && break
done
xdotool mousemove 0 0
mkdir -p "$(dirname "$output")"
if [ -n "$progress" ]; then
  # A sparse input is copied from memory, in less time than the dialog
  # waits for on a fast machine. The program runs a fifth of the time
  # until the dialog shows, so that its clock, which the dialog waits by,
  # runs on while the copy is held back.
  box=
  for _ in $(seq 400); do
    kill -STOP "$app_pid"
    box=$(xdotool search --onlyvisible --name '^WAV Header$' 2>/dev/null | head -n1) || true
    [ -n "$box" ] && break
    sleep 0.02
    kill -CONT "$app_pid"
    sleep 0.005
  done
  kill -CONT "$app_pid"
  # The progress dialog is narrow; a message box (the copy ended first) is not.
  [ -n "$box" ] && [ "$(xwininfo -id "$box" | awk '/^ *Width:/ {print $2}')" -lt 300 ] ||
    { echo "no progress dialog appeared" >&2; exit 1; }
  # The dialog has painted once the window answers after it; then the
  # program is held still while the screen is photographed.
  "$build/tests/gui/x_window" ping "$window" 5000 >/dev/null
  kill -STOP "$app_pid"
  read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}')
  /usr/bin/import -window root -crop "${w}x${h}+${x}+${y}" +repage "$output"
  kill -CONT "$app_pid"
  kill -TERM "$app_pid"
  wait "$app_pid" || true
  app_pid=
else
  sleep 0.5
  /usr/bin/import -window "$window" "$output"
fi
echo "wrote $output"
