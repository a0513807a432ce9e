#!/usr/bin/env bash
# Starts the built program in a private X server and checks that its window
# appears with its title and its client size.
#   program_under_x_test.sh PATH-TO-wavheader
set -euo pipefail
program=$1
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
echo "ok"
