#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the built program in a private X server and checks that its window
# appears with its title, its client size and the window class that the
# desktop entry names; then, under a window manager, that a path that leads
# nowhere still opens the window, with a message box over it.
#   program_under_x_test.sh PATH-TO-wavheader PATH-TO-DESKTOP-ENTRY
set -euo pipefail
program=$1 desktop=$2
title="Creates WAV file from ANY INPUT FILE"

source "$(dirname "$0")/../../tools/private_x.sh"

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

# WM_CLASS is the instance and the class; a desktop matches the class to the
# entry's StartupWMClass.
class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
wm_class=$(xprop -id "$window" WM_CLASS)
echo "$wm_class"
[ -n "$class" ] && [ "$wm_class" = "WM_CLASS(STRING) = \"wavheader\", \"$class\"" ] ||
  { echo "the window's class does not match StartupWMClass=$class"; exit 1; }
kill "$app_pid"
wait "$app_pid" || true

# The rest under a window manager, which places the window where it likes:
# the box must open over the window wherever that is, not where the window
# stood before the window manager moved it.
start_window_manager

"$program" "$work/no such file" >"$work/program.log" 2>&1 &
app_pid=$!
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^WAV Header$' | head -n1) || true
[ -n "$box" ] || { echo "no message box for a path that leads nowhere"; cat "$work/program.log"; exit 1; }
window=$(xdotool search --onlyvisible --name "^${title}\$" | head -n1) || true
[ -n "$window" ] || { echo "no window behind the box"; exit 1; }
# "X Y WIDTH HEIGHT" of a window on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}
read -r wx wy ww wh < <(geometry "$window")
read -r bx by bw bh < <(geometry "$box")
echo "window at $wx,$wy ${ww}x${wh}, its message box at $bx,$by ${bw}x${bh}"
cx=$((bx + bw / 2)) cy=$((by + bh / 2))
[ "$cx" -ge "$wx" ] && [ "$cx" -lt $((wx + ww)) ] && [ "$cy" -ge "$wy" ] && [ "$cy" -lt $((wy + wh)) ] ||
  { echo "the message box does not stand over the window"; exit 1; }
echo "ok"
