#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The keyboard focus during a create, in the real program under a real X
# server and a window manager, which gives the focus to a window that is
# clicked. The create is held in progress for as long as the test wants: its
# output is a FIFO that the test opens and does not read, so that the copy
# waits once the FIFO is full, with the progress dialog shown. A click on the
# window, which drops the click, leaves the keyboard focus with the dialog,
# where Escape then cancels the copy.
#   copy_focus_under_x_test.sh PATH-TO-wavheader PATH-TO-x_window
set -euo pipefail
program=$1
x_window=$2
title="Creates WAV file from ANY INPUT FILE"
# Far more than a FIFO holds (64 KiB) and than the copy moves in one step
# (1 MiB).
length=$((8 * 1024 * 1024))

source "$(dirname "$0")/../../tools/private_x.sh"
fail() {
  echo "FAILED: $*" >&2
  cat "$work/program.log" >&2
  exit 1
}
# Waits until the window $1 has the keyboard focus, within 10 s.
wait_for_focus() {
  for _ in $(seq 200); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}
start_window_manager

folder="$work/files"
mkdir "$folder"
head -c "$length" /dev/zero >"$folder/in.raw"
fifo="$folder/WAV-HEADER-PLUS-in.raw.WAV"
mkfifo "$fifo"
# Opened for reading and writing, so that this open does not wait for a
# writer, and the program's, which does not wait, finds a reader. Closed
# first at the end: a copy that waits to write into the FIFO then fails, and
# the program can end.
exec 5<>"$fifo"
trap '[ "$BASHPID" = $$ ] && { exec 5>&- 6<&-; private_x_finish; }' EXIT

# The program holds no descriptor of the FIFO but the one it opens.
"$program" "$folder/in.raw" >"$work/program.log" 2>&1 5>&- &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name "^${title}\$" | head -n1) || true
[ -n "$window" ] || fail "no window named \"$title\" appeared"
# The button beside "Create a header", in the window's client area.
xdotool mousemove --window "$window" 464 224 click 1
box=$(wait_for_box 10) || fail "no announcement"
xdotool windowfocus --sync "$box" key Return
wait_until_gone "$box" || fail "the announcement stayed open"
dialog=$(wait_for_box 10) || fail "no progress dialog"
# A message box is modal, and a window manager hands the focus to it by
# itself; the progress dialog blocks nothing.
! xprop -id "$dialog" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL ||
  fail "a message box came instead of the progress dialog"
wait_for_focus "$dialog" || fail "the progress dialog did not get the keyboard focus"

# A click on the window's header boxes, beside the dialog: the window
# manager gives the window the focus, and the dialog takes it back.
"$x_window" focus-in "$window" 5000 xdotool mousemove --window "$window" 100 300 click 1 >/dev/null ||
  fail "the window manager did not give the clicked window the focus"
wait_for_focus "$dialog" ||
  fail "the focus stayed with window $(xdotool getwindowfocus), not with the progress dialog $dialog"
xdotool key Escape
wait_until_gone "$dialog" || fail "Escape did not close the progress dialog"

# The FIFO is read now, to its end: the copy stops at its next step, and
# closes the FIFO after the header and part of the input.
exec 6<"$fifo"
exec 5>&-
written=$(wc -c <&6)
exec 6<&-
[ "$written" -lt $((44 + length)) ] || fail "the copy went on to its end after Escape: $written bytes"
box=$(wait_for_box 10) || fail "no message after Escape"
xdotool windowfocus --sync "$box" key Return
wait_until_gone "$box" || fail "the message after Escape stayed open"
kill -0 "$app_pid" || fail "the program ended"
echo "ok: $written bytes written before the copy stopped"
