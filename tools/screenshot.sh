#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's picture of the window from the real program in a private
# X server: it opens on a folder holding song.raw, chooses that file, runs
# "Create a header" on it, answers both message boxes, and photographs the
# window.
#   tools/screenshot.sh [OUTPUT.png]     (docs/window.png by default)
# It builds the default preset, or takes the program from $BUILD_DIR when set.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
need_packages "${CORE_PACKAGES[@]}" "${GUI_PACKAGES[@]}" "${SCREENSHOT_PACKAGES[@]}"
output=${1:-docs/window.png}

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
head -c 965312 /dev/zero >"$sounds/song.raw"

(cd "$work" && exec "$sounds/wavheader") >"$work/program.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Creates WAV file from ANY INPUT FILE$' | head -n1)

# Places in the window's client area, in pixels: the first entry of the file
# list, and the button beside "Create a header".
xdotool mousemove --window "$window" 215 56 click 1
sleep 0.3
xdotool mousemove --window "$window" 464 224 click 1
# The announcement, then "done!": each box is a window of its own.
for _ in 1 2; do
  box=$(timeout 20 xdotool search --sync --onlyvisible --name '^WAV Header$' | head -n1)
  xdotool windowfocus --sync "$box" key Return
  for _ in $(seq 100); do
    grep -q IsViewable <<<"$(xwininfo -id "$box" 2>/dev/null)" || break
    sleep 0.1
  done
done
xdotool mousemove 0 0
sleep 0.5

mkdir -p "$(dirname "$output")"
/usr/bin/import -window "$window" "$output"
echo "wrote $output"
