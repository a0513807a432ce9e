#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A create of about 2 GB in the real program under a real X server: the
# announcement is answered with a Return held down, whose repeats reach the
# progress dialog when it appears after half a second, beside the lists and
# the header's boxes; neither they nor one more Return cancel. The lists
# stay painted while the copy runs (their pixels as before the
# announcement), the window answers a window manager's ping, and Space on
# Cancel stops the copy and leaves no output. Then a second create, whose
# progress dialog is closed through the window manager: the same as Cancel.
# Then a third, during which the window itself is closed while the dialog
# shows: the copy stops, leaves nothing behind, and the program ends. Last,
# SIGTERM during a create in the program started again: it removes the
# output and ends by the signal.
#   long_create_under_x_test.sh PATH-TO-wavheader PATH-TO-x_window PARENT
# PARENT must be on a disk file system with room for the input and an output
# as long, and 1 GiB to spare. The input is written into a folder of its own
# there, removed at the end with all that the test wrote; before each create
# its pages are written back and dropped from the page cache, so that the
# copy reads it from the disk and lasts seconds. Exits 77 (skipped) when
# PARENT is in memory or has too little room.
set -euo pipefail
program=$1
x_window=$2
parent=$3
title="Creates WAV file from ANY INPUT FILE"
length=2000000000

skip() {
  echo "SKIP: $*"
  exit 77
}
mkdir -p "$parent"
case $(stat -f -c %T "$parent") in
  tmpfs | ramfs) skip "$parent is in memory; this test needs a disk" ;;
esac
free=$(($(stat -f -c '%a * %S' "$parent")))
needed=$((2 * length + (1 << 30)))
[ "$free" -ge "$needed" ] ||
  skip "$((free >> 20)) MiB free in $parent; the input and an output of $((length >> 20)) MiB each need $((needed >> 20)) MiB with room to spare"
# Writes the input back and drops its pages from the page cache. The kernel
# may keep some after the first request; where it keeps more than 1 %, a
# root run drops the whole cache, and any other run fails rather than time
# a copy from memory.
resident() { fincore --bytes --noheadings --output RES "$input"; }
cold_cache() {
  sync "$input"
  for _ in 1 2 3; do
    dd if="$input" iflag=nocache count=0 status=none
    [ "$(resident)" -le $((length / 100)) ] && return 0
    sleep 0.2
  done
  if [ -w /proc/sys/vm/drop_caches ]; then
    echo 1 >/proc/sys/vm/drop_caches
    [ "$(resident)" -le $((length / 100)) ] && return 0
  fi
  fail "$(resident) bytes of $input stay in the page cache"
}
source "$(dirname "$0")/../../tools/private_x.sh"

# Waits until the window has handled everything sent to it before and has
# painted what that changed: it answers a ping in a turn of its event loop,
# and a second ping only in a later turn, after the paints that the first
# turn asked for, which reach the server before the answer does.
settled() {
  "$x_window" ping "$1" 5000 >/dev/null && "$x_window" ping "$1" 5000 >/dev/null
}
# Asks a window to close, as its title bar's button does, until it has gone,
# within 10 s. The toolkit drops a close that comes in the instant that
# another of the program's windows goes, as a user's second click would not.
close_until_gone() {
  for _ in $(seq 10); do
    "$x_window" close "$1"
    wait_until_gone "$1" 1 && return 0
  done
  return 1
}
# Waits up to 10 s for the program to end after $1, running the rest of the
# arguments, when there are any, every half second meanwhile; leaves its
# exit status in $status.
wait_for_end() {
  local what=$1 tick
  shift
  for tick in $(seq 0 99); do
    kill -0 "$app_pid" 2>/dev/null || break
    if [ $# -gt 0 ] && [ $((tick % 5)) = 0 ]; then "$@"; fi
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program still runs 10 s after $what"
  status=0
  wait "$app_pid" || status=$?
  app_pid=
}
# "X Y WIDTH HEIGHT" of a window, X and Y on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}
# Also from within $(...), whose output is the caller's.
fail() {
  {
    echo "FAILED: $*"
    cat "$work/program.log"
  } >&2
  exit 1
}

# A disk that reads 2 GB in a second or two (one that the host caches) ends
# the copy before it can be watched. Where a root run may throttle reads
# (blkio of cgroup v1, or io of v2), the program reads the disk at 200 MB/s.
read_limit=$((200 * 1024 * 1024))
throttle_group=
throttle_reads() {
  local disk parent
  disk=$(mountpoint -d "$(stat -c %m "$input")") || return 1
  # Reads are throttled on a whole disk, not on one of its partitions.
  if [ -e "/sys/dev/block/$disk/partition" ]; then
    parent=$(basename "$(readlink -f "/sys/dev/block/$disk/..")")
    disk=$(cat "/sys/class/block/$parent/dev") || return 1
  fi
  if [ -w /sys/fs/cgroup/blkio ]; then
    throttle_group=/sys/fs/cgroup/blkio/wavheader-long-create-$$
    mkdir "$throttle_group" && echo "$disk $read_limit" >"$throttle_group/blkio.throttle.read_bps_device"
  elif [ -w /sys/fs/cgroup/cgroup.subtree_control ] && grep -qw io /sys/fs/cgroup/cgroup.controllers; then
    echo +io >/sys/fs/cgroup/cgroup.subtree_control &&
      throttle_group=/sys/fs/cgroup/wavheader-long-create-$$ &&
      mkdir "$throttle_group" && echo "$disk rbps=$read_limit" >"$throttle_group/io.max"
  else
    return 1
  fi
}
# Removes the throttle group whatever is still in it: a process that the
# program started and that outlives it (a D-Bus daemon) goes back to the
# parent group first, as a group that holds a process cannot be removed.
remove_throttle_group() {
  [ -n "$throttle_group" ] && [ -d "$throttle_group" ] || return 0
  local pid
  for _ in 1 2 3 4 5; do
    while read -r pid; do
      echo "$pid" >"$(dirname "$throttle_group")/cgroup.procs" 2>/dev/null || true
    done <"$throttle_group/cgroup.procs"
    rmdir "$throttle_group" 2>/dev/null && break
  done
  [ ! -d "$throttle_group" ] || echo "cannot remove $throttle_group" >&2
  throttle_group=
}
finish() {
  private_x_finish
  remove_throttle_group
  [ -z "${folder:-}" ] || rm -rf "$folder"
}
# The test's own folder, made once finish is sure to remove it.
folder=$(mktemp -d "$parent/long-create-XXXXXX")
input="$folder/in.raw"
output="$folder/WAV-HEADER-PLUS-in.raw.WAV"
trap '[ "$BASHPID" = $$ ] && finish' EXIT
# Blocks of real data, not a sparse file: a hole is read without the disk.
head -c "$length" /dev/zero >"$input"
# The program opens on its own folder.
cp "$program" "$folder/wavheader"
# Starts the program, finds its window and picks in.raw, the first entry of
# the file list. Its reads are throttled from its start; it copies only later.
launch() {
  (cd "$folder" && exec ./wavheader) >"$work/program.log" 2>&1 &
  app_pid=$!
  if [ -n "$throttle_group" ] && ! echo "$app_pid" >"$throttle_group/cgroup.procs" 2>/dev/null; then
    remove_throttle_group
  fi
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "^${title}\$" | head -n1) || true
  [ -n "$window" ] || fail "no window named \"$title\" appeared"
  xdotool windowfocus --sync "$window"
  xdotool mousemove --window "$window" 215 56 click 1
  settled "$window" || fail "the window did not answer after the click on in.raw"
}
throttle_reads 2>/dev/null || remove_throttle_group
launch
if [ -n "$throttle_group" ]; then
  echo "reads throttled to $read_limit bytes a second" >&2
else
  echo "reads not throttled: the test is skipped if the copy ends before it can be watched" >&2
fi

# Says whether the window is shown.
shown() { grep -q IsViewable <<<"$(xwininfo -id "$1" 2>/dev/null)"; }
# Presses the button beside "Create a header", with the window photographed
# into $1 before it is released and the announcement opens; answers the
# announcement (with a Return held down when $2 is "held") and prints the
# id of the next box, which must be the progress dialog: over the window's
# right column (329, 107 to 516, 543 in the window), centred there or moved
# in from the window's right edge, not a message box centred over the
# window (at 258, 272).
start_create() {
  cold_cache
  xdotool mousemove --window "$window" 464 224 mousedown 1
  settled "$window" || fail "the window did not answer with the button down"
  "$x_window" grab "$window" "$1"
  xdotool mouseup 1
  local box dialog started shown wx wy dx dy dw dh
  box=$(wait_for_box 10) || fail "no announcement"
  if [ "${2:-}" = held ]; then
    xdotool windowfocus --sync "$box" keydown Return
  else
    xdotool windowfocus --sync "$box" key Return
  fi
  wait_until_gone "$box" || fail "the announcement stayed open"
  started=$(date +%s.%N)
  dialog=$(wait_for_box 20) || fail "neither a progress dialog nor a message box appeared"
  shown=$(date +%s.%N)
  if [ "${2:-}" = held ]; then
    # The key is still down: its repeats go to the dialog for a second, then
    # it is let go, and pressed once more.
    xdotool windowfocus --sync "$dialog"
    sleep 1
    xdotool keyup Return
    xdotool key Return
    shown "$dialog" || fail "Return closed the progress dialog"
  fi
  read -r wx wy _ _ < <(geometry "$window")
  read -r dx dy dw dh < <(geometry "$dialog")
  local centre_x=$((dx + dw / 2 - wx)) centre_y=$((dy + dh / 2 - wy))
  echo "a box of ${dw}x${dh} centred at ${centre_x},${centre_y} in the window after" \
    "$(awk "BEGIN {print $shown - $started}") s" >&2
  [ $((centre_x - 422)) -ge -12 ] && [ $((centre_x - 422)) -le 3 ] && [ $((centre_y - 325)) -ge -3 ] &&
    [ $((centre_y - 325)) -le 3 ] && [ $((dx - wx + dw)) -le 517 ] ||
    fail "the box is not the progress dialog beside the lists"
  # At 151 pixels the window manager cut its caption to "WAV...ader".
  [ "$dw" -ge 180 ] || fail "the progress dialog is ${dw} pixels wide, too narrow for its caption"
  echo "$dialog"
}

dialog=$(start_create "$work/before.png" held)
started=$(date +%s.%N)
# Neither the held Return nor the one after it cancelled: no message came.
[ "$(xdotool search --onlyvisible --name '^WAV Header$' 2>/dev/null | wc -l)" = 1 ] ||
  fail "a message came with the progress dialog"
# The lists, from the drive list's top-left to the file list's bottom-right
# (32, 16 to 329, 236), are painted as they were before the announcement,
# and the window answers as a window manager expects.
settled "$window" || fail "the window did not answer the ping"
"$x_window" grab "$window" "$work/during.png"
# The dialog shows until the copy ends, and the output's name appears only
# once the copy is complete and on the disk.
if ! shown "$dialog" || [ -e "$output" ]; then
  # Unthrottled, a disk may simply be too fast for a copy to be watched.
  if [ -z "$throttle_group" ]; then
    echo "the copy had ended before the lists were photographed, and reads could not be throttled here"
    exit 77
  fi
  fail "the copy had ended before the lists were photographed"
fi
"$x_window" compare "$work/before.png" "$work/during.png" 32 16 298 221 || fail "the lists were not painted as before"

# Cancel, the dialog's one button, has the focus.
xdotool windowfocus --sync "$dialog" key space
wait_until_gone "$dialog" || fail "the progress dialog stayed open after Cancel"
box=$(wait_for_box 20) || fail "no message after Cancel"
xdotool windowfocus --sync "$box" key Return
wait_until_gone "$box" || fail "the message after Cancel stayed open"
echo "cancelled after $(awk "BEGIN {print $(date +%s.%N) - $started}") s"
[ ! -e "$output" ] || fail "the output was left behind after Cancel"
# No "done!" follows, and the program goes on: the command asks for a box
# the moment the one before is closed, well before the window has handled
# the pings sent after that box went.
settled "$window" || fail "the window did not answer after the message"
[ -z "$(xdotool search --onlyvisible --name '^WAV Header$' 2>/dev/null)" ] || fail "another box followed"
kill -0 "$app_pid" || fail "the program ended"

# The progress dialog closed through the window manager is the same as
# Cancel: a message, and no output.
dialog=$(start_create "$work/before-close.png")
close_until_gone "$dialog" || fail "the progress dialog stayed open after it was closed"
box=$(wait_for_box 20) || fail "no message after the progress dialog was closed"
xdotool windowfocus --sync "$box" key Return
wait_until_gone "$box" || fail "the message after closing the progress dialog stayed open"
[ ! -e "$output" ] || fail "the output was left behind when the progress dialog was closed"

# Closing the window while the progress dialog shows stops the copy and
# ends the program, with nothing left of the copy in the folder.
dialog=$(start_create "$work/before-window-close.png")
wait_for_end "its window was closed during a copy" "$x_window" close "$window"
[ "$status" = 0 ] || fail "the program ended with status $status"
leftover=$(ls -A "$folder" | grep -v -x -e in.raw -e wavheader) || true
[ -z "$leftover" ] || fail "the copy left $leftover behind when the window was closed"

# SIGTERM during a copy, as at the end of a session: the program removes the
# incomplete output and ends by the signal.
launch
start_create "$work/before-term.png" >/dev/null
kill -TERM "$app_pid"
wait_for_end SIGTERM
[ "$status" = $((128 + 15)) ] || fail "the program ended with status $status after SIGTERM, not by the signal"
[ ! -e "$output" ] || fail "the output was left behind after SIGTERM"
echo "ok"
