#!/usr/bin/env bash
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

# The program opens on its own folder: a copy of it beside the file to show.
sounds="$work/Sounds"
mkdir "$sounds" "$work/runtime"
chmod 700 "$work/runtime"
cp "$build/app/wavheader" "$sounds/"
head -c 965312 /dev/zero >"$sounds/song.raw"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM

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
    xwininfo -id "$box" 2>/dev/null | grep -q IsViewable || break
    sleep 0.1
  done
done
xdotool mousemove 0 0
sleep 0.5

mkdir -p "$(dirname "$output")"
/usr/bin/import -window "$window" "$output"
echo "wrote $output"
