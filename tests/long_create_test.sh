#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A create of a sparse input past the window's limit, as the command line
# writes it, read back by ffprobe, sox and the program's own --display and
# --repair. Each output is a real write of several GiB, into a folder on the
# disk, removed at the end.
#   long_create_test.sh riff PROGRAM FOLDER   3 GiB: RIFF, its sizes read unsigned
#   long_create_test.sh rf64 PROGRAM FOLDER   just over 4 GiB: RF64, from a file
#                                             and from a stream
# Exits with 77 when the disk has too little room, FOLDER is in memory, or
# ffprobe, sox or Python is missing.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
skip() {
  echo "SKIP: $*" >&2
  exit 77
}

mode=$1 program=$2 parent=$3
case $mode in
  riff) length=$((3 << 30)) ;;
  rf64) length=$(((4 << 30) + 4096)) ;;
  *) fail "unknown mode $mode" ;;
esac
for tool in ffprobe sox /usr/bin/python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/deps.sh installs it)"
done
mkdir -p "$parent"
[ "$(stat -f -c %T "$parent")" != tmpfs ] || skip "$parent is in memory; the output must be written to a disk"
# The output, and 1 GiB to spare for whatever else runs.
free=$(($(stat -f -c '%a * %S' "$parent")))
needed=$((length + (1 << 30)))
[ "$free" -ge "$needed" ] ||
  skip "$((free >> 20)) MiB free in $parent; the output of $((length >> 20)) MiB needs $((needed >> 20)) MiB with room to spare"
work=$(mktemp -d "$parent/long-create-XXXXXX")
trap '[ "$BASHPID" = $$ ] && rm -rf "$work"' EXIT
cd "$work"
truncate -s "$length" in.raw
output=WAV-HEADER-PLUS-in.raw.WAV
frames=$((length / 4))

# hex FILE COUNT: the first COUNT bytes, as od gives them, on one line.
hex() { od -An -v -tx1 -N"$2" "$1" | tr -s ' \n' ' '; }

fmt='66 6d 74 20 10 00 00 00 01 00 02 00 44 ac 00 00 10 b1 02 00 04 00 10 00'
if [ $mode = riff ]; then
  form=RIFF header_size=44
  # 3 GiB = 0xC0000000, and the RIFF size 0xC0000024, both past the signed
  # 32 bits: the fields show them as negative numbers.
  header=" 52 49 46 46 24 00 00 c0 57 41 56 45 $fmt 64 61 74 61 00 00 00 c0 "
  display="RIFF -1073741788 fmt  16 -1073741824 | fmt @12:16 data@36:$length | 36 $length $frames True"
  repair="{\"file\": \"$output\", \"ok\": true, \"repaired\": false, \"dryRun\": true, \"rebuilt\": [], \"writes\": [], \"data\": {\"offset\": 36, \"size\": $length}, \"riffSize\": $((length + 36))}"
else
  form=RF64 header_size=80
  # 4 GiB + 4096 = 0x100001000, RIFF size + 72 = 0x100001048, 0x40000400 frames.
  header=" 52 46 36 34 ff ff ff ff 57 41 56 45 64 73 36 34 1c 00 00 00 48 10 00 00 01 00 00 00 00 10 00 00 01 00 00 00 00 04 00 40 00 00 00 00 00 00 00 00 $fmt 64 61 74 61 ff ff ff ff "
  display="RF64 -1 ds64 28 | ds64@12:28 fmt @48:16 data@72:$length | 72 $length $frames False"
  repair="{\"file\": \"$output\", \"ok\": true, \"repaired\": false, \"dryRun\": true, \"rebuilt\": [], \"writes\": [], \"data\": {\"offset\": 72, \"size\": $length}, \"riffSize\": $((length + 72))}"
fi

status=0
json=$("$program" --create --json in.raw) || status=$?
[ "$status" = 0 ] || fail "--create of $length bytes: status $status"
[ "$json" = "{\"file\": \"in.raw\", \"output\": \"$output\", \"ok\": true, \"form\": \"$form\"}" ] ||
  fail "--create of $length bytes: <<$json>>"
[ "$(stat -c %s $output)" = $((length + header_size)) ] || fail "the output is $(stat -c %s $output) bytes long"
[ "$(hex $output $header_size)" = "$header" ] || fail "the header of $length bytes is <<$(hex $output $header_size)>>"

probed=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration_ts -of csv=p=0 $output)
[ "$probed" = "pcm_s16le,44100,2,$frames" ] || fail "ffprobe reads <<$probed>>, not $frames frames"
counted=$(sox --i -s $output)
[ "$counted" = "$frames" ] || fail "sox counts $counted frames, not $frames"

"$program" --display --json $output >display.json || fail "--display of the output: status $?"
# The 44-byte view in the window's signed fields; the chunks and the data in
# the format's own unsigned numbers.
shown=$(/usr/bin/python3 -c '
import json, sys
d = json.load(open("display.json"))
view = [d["ChunkID"], d["ChunkSize"], d["Subchunk1ID"], d["Subchunk1Size"]]
if d["ChunkID"] == "RIFF": view.append(d["Subchunk2Size"])
chunks = ["%s@%d:%d" % (c["id"], c["offset"], c["size"]) for c in d["chunks"]]
data = [d["data"]["offset"], d["data"]["size"], d["data"]["frames"], d["canonical"]]
print(" ".join(map(str, view)), "|", " ".join(chunks), "|", " ".join(map(str, data)))')
[ "$shown" = "$display" ] || fail "--display --json reads <<$shown>>, not <<$display>>"

planned=$("$program" --repair --dry-run --json $output) || fail "--repair --dry-run of the output: status $?"
[ "$planned" = "$repair" ] || fail "--repair --dry-run plans <<$planned>>, not <<$repair>>"

if [ $mode = rf64 ]; then
  # Into standard output, the same header with its real sizes, and the
  # line that tells of RF64 on standard error.
  "$program" --create -o - in.raw 2>err | head -c 80 >piped.wav || true
  cmp piped.wav <(head -c 80 $output) || fail "-o - wrote another header: <<$(hex piped.wav 80)>>"
  [ "$(sed -n 2p err)" = "'in.raw' is longer than the 4294967259 bytes of sound that a RIFF header counts: the output is RF64, whose ds64 chunk holds the sizes." ] ||
    fail "-o - told <<$(cat err)>>"
  # The same bytes as a stream into a file: its sound moves up by the ds64
  # chunk once the stream has ended, and the header is the same.
  rm $output
  status=0
  head -c "$length" /dev/zero | "$program" --create -q - -o streamed.wav || status=$?
  [ "$status" = 0 ] || fail "--create - of $length bytes into a file: status $status"
  [ "$(stat -c %s streamed.wav)" = $((length + 80)) ] || fail "the streamed output is $(stat -c %s streamed.wav) bytes long"
  [ "$(hex streamed.wav 80)" = "$header" ] || fail "the streamed header is <<$(hex streamed.wav 80)>>"
  cmp -s <(tail -c 65536 streamed.wav) <(head -c 65536 /dev/zero) || fail "the streamed output does not end in its sound"
  probed=$(ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 streamed.wav)
  [ "$probed" = "$frames" ] || fail "ffprobe reads <<$probed>> frames of the streamed output, not $frames"
  [ "$(ls -A | tr '\n' ' ')" = "display.json err in.raw piped.wav streamed.wav " ] || fail "the stream left $(ls -A)"
fi
