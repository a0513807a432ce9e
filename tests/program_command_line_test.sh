#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The built program's command line, run as a script runs it: with no display,
# so that anything that needed one would fail.
#   program_command_line_test.sh help PROGRAM VERSION   --help and --version
#   program_command_line_test.sh usage PROGRAM          usage errors: status 2
#   program_command_line_test.sh paths PROGRAM          paths as they were given
#   program_command_line_test.sh format PROGRAM         create in a PCM format of the options
#   program_command_line_test.sh failures PROGRAM       create failures: status 1
#   program_command_line_test.sh full-disk PROGRAM      create on a full disk
#   program_command_line_test.sh interrupt PROGRAM      signals during a create
#   program_command_line_test.sh commit PROGRAM         the end of a create, traced
#   program_command_line_test.sh blocked PROGRAM        a signal while output waits for its reader
#   program_command_line_test.sh no-display PROGRAM     the window with no display
#   program_command_line_test.sh no-toolkit PROGRAM     the commands load no Qt, nor the streams
#   program_command_line_test.sh ignored PROGRAM        signals inherited as ignored
#   program_command_line_test.sh closed PROGRAM         started with 0, 1 or 2 closed
#   program_command_line_test.sh json-names PROGRAM     names from JSON lead back to their files
#   program_command_line_test.sh streams PROGRAM        --display of "-", pipes and FIFOs
#   program_command_line_test.sh output PROGRAM         a create's output elsewhere, and --no-clobber
#   program_command_line_test.sh stdout PROGRAM         a create into standard output
#   program_command_line_test.sh stdin PROGRAM          a create from standard input
#   program_command_line_test.sh guess PROGRAM          --guess, and --create --guess
#   program_command_line_test.sh float PROGRAM          --create --float, read back by the peers
#   program_command_line_test.sh terminal PROGRAM       progress and -o - on a pseudo-terminal
#   program_command_line_test.sh window-program PROGRAM INSTALLED ELSEWHERE
#                                                       where a lone copy finds the window
# Exits with 77 when a case cannot be set up here.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mode=$1 program=$2
work=$(mktemp -d)
# Only this shell removes its folder: a subshell that a signal ends before
# it has reset its traps would run the EXIT trap too.
# A mode may add a folder of its own in memory ($memory) for it to remove.
memory=
trap '[ "$BASHPID" = $$ ] && rm -rf "$work" ${memory:+"$memory"}' EXIT

# Runs the program with no display and no way to find one; a window would
# need the xcb platform and fail. Leaves out, err and status.
run() {
  status=0
  env -i PATH=/usr/bin:/bin HOME="$work" QT_QPA_PLATFORM=xcb "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

# expect STATUS OUT ERR: what the last run gave, each compared exactly.
expect() {
  [ "$status" = "$1" ] || fail "status $status, not $1 (stderr: $err)"
  [ "$out" = "$2" ] || fail "standard output was <<$out>>, not <<$2>>"
  [ "$err" = "$3" ] || fail "standard error was <<$err>>, not <<$3>>"
}

# Waits until the create that runs as $1 has printed its announcement into
# $2 ($work/out by default), or has ended.
wait_for_announcement() {
  for _ in $(seq 2000); do
    grep -q "^Will create header" "${2:-$work/out}" && return 0
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.005
  done
}

# Waits until the process $1 sleeps in a kernel function that the extended
# regular expression $2 matches whole (its wchan: do_sys_poll in poll(),
# pipe_write, or anon_pipe_write on newer kernels, in a write into a full
# pipe, pipe_wait_writable in a splice into one), and says so; says no once
# it has ended, or after 10 s of neither.
asleep_in() {
  for _ in $(seq 2000); do
    [[ $(cat "/proc/$1/wchan" 2>/dev/null) =~ ^($2)$ ]] && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.005
  done
  return 1
}

# Starts the program with the arguments in the background, in a subshell
# of its own (one that the shell starts with & alone ignores SIGINT), its
# output in $work/out and $work/err, and waits until it waits in poll(), as
# for a FIFO's writer. Leaves its process in pid.
start_waiting() {
  (exec env -i PATH=/usr/bin:/bin "$program" "$@" >"$work/out" 2>"$work/err") &
  pid=$!
  asleep_in "$pid" do_sys_poll || fail "$* did not wait in poll()"
}

# Sends the signal $1 to the process $pid and checks that the process ends
# by it; leaves status.
ends_by() {
  kill "-$1" "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" = $((128 + $(kill -l "$1"))) ] || fail "status $status after SIG$1 (stderr: $(cat "$work/err"))"
}

# The system's own text for an error number.
# (perl-base is part of every Debian system.)
reason() { perl -e '$! = shift; print "$!\n"' "$1"; }

case $mode in
  guess)
    # Raw sound as sox writes it, in two layouts, and files that hold none.
    command -v sox >/dev/null || { echo "sox is not installed" >&2; exit 77; }
    cd "$work"
    sox -n -t s16 -r 44100 -c 2 take.raw synth 1 sine 440 sine 660 vol 0.5
    sox -n -t s24 -r 48000 -c 1 voice.raw synth 0.5 pluck C3
    sox -n -t s16 -r 8000 -c 1 - synth 0.3 sine 300 | sox -t s16 -r 8000 -c 1 - -B -t s16 be.raw
    { printf 'OggS\x00\x02'; cat take.raw; } >song.ogg
    head -c 10000 /dev/zero >silent.raw
    run --guess take.raw voice.raw song.ogg silent.raw
    expect 0 "'take.raw' looks like PCM, 2 channels of 16 bits signed little-endian (confidence 1.00)
'voice.raw' looks like PCM, 1 channel of 24 bits signed little-endian (confidence 1.00)
'song.ogg' looks like Ogg, not raw PCM
'silent.raw': unsure: silent, every byte the same" ""
    run --gu be.raw
    [ "$status" = 0 ] && [[ $out == "'be.raw' looks like"' big-endian PCM, 1 channel of 16 bits, not raw PCM of a WAV header (confidence '0.[0-9][0-9]')' ]] ||
      fail "--guess be.raw: $status <<$out>>"
    run --guess --json take.raw song.ogg silent.raw missing.raw
    expect 1 '{"file": "take.raw", "ok": true, "pcm": true, "channels": 2, "bits": 16, "confidence": 1.00}
{"file": "song.ogg", "ok": true, "pcm": false, "format": "Ogg"}
{"file": "silent.raw", "ok": true, "pcm": null, "unsure": "silent, every byte the same"}
{"file": "missing.raw", "ok": false, "error": "cannot open '"'missing.raw': $(reason 2)"'"}' "wavheader: cannot open 'missing.raw': $(reason 2)"
    # A file that the shell opened is a file; a pipe cannot be read in
    # several places.
    out=$(env -i PATH=/usr/bin:/bin "$program" --guess - <voice.raw) || fail "--guess - <voice.raw: $?"
    [ "$out" = "'-' looks like PCM, 1 channel of 24 bits signed little-endian (confidence 1.00)" ] ||
      fail "--guess - <voice.raw: <<$out>>"
    status=0
    out=$(cat voice.raw | env -i PATH=/usr/bin:/bin "$program" --guess - 2>&1) || status=$?
    [ "$status" = 1 ] && [ "$out" = "wavheader: cannot open '-': Not a regular file" ] || fail "--guess of a pipe: $status <<$out>>"

    # --create --guess: the guess's channels and width at the rate given,
    # else 44,100 Hz.
    run --create --guess --rate 48000 take.raw
    expect 0 $'Will create header &  make a .WAV for take.raw\ndone!' ""
    header=$(od -An -v -tx1 -N44 WAV-HEADER-PLUS-take.raw.WAV | tr -s ' \n' ' ')
    [ "$header" = " 52 49 46 46 34 b1 02 00 57 41 56 45 66 6d 74 20 10 00 00 00 01 00 02 00 80 bb 00 00 00 ee 02 00 04 00 10 00 64 61 74 61 10 b1 02 00 " ] ||
      fail "the header of take.raw from its guess at 48000 Hz is <<$header>>"
    cmp <(tail -c +45 WAV-HEADER-PLUS-take.raw.WAV) take.raw || fail "the create from a guess changed the sound"
    run --create --guess --json voice.raw
    expect 0 '{"file": "voice.raw", "output": "WAV-HEADER-PLUS-voice.raw.WAV", "ok": true, "form": "RIFF"}' ""
    header=$(od -An -v -tx1 -N44 WAV-HEADER-PLUS-voice.raw.WAV | tr -s ' \n' ' ')
    [ "$header" = " 52 49 46 46 64 19 01 00 57 41 56 45 66 6d 74 20 10 00 00 00 01 00 01 00 44 ac 00 00 cc 04 02 00 03 00 18 00 64 61 74 61 40 19 01 00 " ] ||
      fail "the header of voice.raw from its guess is <<$header>>"
    # What the guess calls no PCM, or is unsure of, is refused and nothing
    # is written for it; the other FILEs still run.
    rm WAV-HEADER-PLUS-*
    run --create --guess song.ogg be.raw silent.raw take.raw
    expect 1 $'Will create header &  make a .WAV for take.raw\ndone!' \
      "wavheader: cannot create a header for 'song.ogg': it looks like Ogg, not raw PCM; nothing was written
wavheader: cannot create a header for 'be.raw': it looks like big-endian PCM, 1 channel of 16 bits, which a PCM header cannot describe; nothing was written
wavheader: cannot create a header for 'silent.raw': the guess is unsure: silent, every byte the same; nothing was written; give --channels and --bits instead of --guess"
    [ "$(ls WAV-HEADER-PLUS-*)" = WAV-HEADER-PLUS-take.raw.WAV ] || fail "refused guesses wrote $(ls WAV-HEADER-PLUS-*)"
    run --create --guess --json song.ogg
    expect 1 '{"file": "song.ogg", "ok": false, "error": "cannot create a header for '"'song.ogg'"': it looks like Ogg, not raw PCM; nothing was written"}' \
      "wavheader: cannot create a header for 'song.ogg': it looks like Ogg, not raw PCM; nothing was written"
    # Without --guess, a create wraps any file.
    run --create -q song.ogg
    expect 0 "" ""
    ;;

  float)
    # --float: the header that sox writes for 32-bit float, read back by the
    # peers of the field as float with exactly the samples given.
    for peer in sox ffprobe sndfile-info; do
      command -v "$peer" >/dev/null || { echo "$peer is not installed" >&2; exit 77; }
    done
    /usr/bin/python3 -c 'import soundfile, numpy' 2>/dev/null || { echo "python3-soundfile is not installed" >&2; exit 77; }
    cd "$work"
    sox -n -t f32 -r 48000 -c 2 take.f32 synth 0.5 sine 440 sine 660 vol 0.5
    sox -t f32 -r 48000 -c 2 take.f32 sox.wav
    run --create --float --rate 48000 take.f32
    expect 0 $'Will create header &  make a .WAV for take.f32\ndone!' ""
    cmp WAV-HEADER-PLUS-take.f32.WAV sox.wav || fail "--create --float wrote another file than sox"
    # 58 bytes: fmt of 18 (format 3, extra size 0), fact of 24,000 frames.
    [ "$(od -An -v -tx1 -N58 sox.wav | tr -s ' \n' ' ')" = " 52 49 46 46 32 ee 02 00 57 41 56 45 66 6d 74 20 12 00 00 00 03 00 02 00 80 bb 00 00 00 dc 05 00 08 00 20 00 00 00 66 61 63 74 04 00 00 00 c0 5d 00 00 64 61 74 61 00 ee 02 00 " ] ||
      fail "sox's float header is not the one these tests expect: $(od -An -tx1 -N58 sox.wav)"
    [ "$(soxi -e WAV-HEADER-PLUS-take.f32.WAV)" = "Floating Point PCM" ] && [ "$(soxi -s WAV-HEADER-PLUS-take.f32.WAV)" = 24000 ] ||
      fail "soxi: $(soxi WAV-HEADER-PLUS-take.f32.WAV)"
    [ "$(ffprobe -v error -show_entries stream=codec_name,duration_ts -of csv=p=0 WAV-HEADER-PLUS-take.f32.WAV)" = pcm_f32le,24000 ] ||
      fail "ffprobe: $(ffprobe -v error -show_streams WAV-HEADER-PLUS-take.f32.WAV)"
    sndfile-info WAV-HEADER-PLUS-take.f32.WAV | grep -q 'WAVE_FORMAT_IEEE_FLOAT' || fail "sndfile-info: $(sndfile-info WAV-HEADER-PLUS-take.f32.WAV)"
    # The samples that soundfile reads are the raw file's, bit for bit.
    same_samples() {
      /usr/bin/python3 -c '
import sys, numpy, soundfile
sound, rate = soundfile.read(sys.argv[1], dtype="float32", always_2d=True)
raw = numpy.fromfile(sys.argv[2], dtype="<f4").reshape(-1, 2)
sys.exit(0 if soundfile.info(sys.argv[1]).subtype == "FLOAT" and rate == 48000 and sound.tobytes() == raw.tobytes() else 1)' "$1" "$2"
    }
    same_samples WAV-HEADER-PLUS-take.f32.WAV take.f32 || fail "soundfile read other samples from --create --float"
    # --display and --repair read the header back; the repair plans nothing.
    run --display WAV-HEADER-PLUS-take.f32.WAV
    [ "$status" = 0 ] && grep -qx 'Sound format  *IEEE float, 2 channels, 48000 Hz, 32 bits' <<<"$out" &&
      grep -qx 'Sound data  *at 50, 192000 bytes, 24000 frames, 0.500 s' <<<"$out" || fail "--display: $status <<$out>>"
    run --repair --dry-run WAV-HEADER-PLUS-take.f32.WAV
    expect 0 "'WAV-HEADER-PLUS-take.f32.WAV' is right already: data size 192000 at 50, RIFF size 192050" ""
    # A stream into a file gets the same bytes; into standard output its
    # sizes say 0xFFFFFFFF and its fact 0 frames, until the repair.
    status=0
    cat take.f32 | env -i PATH=/usr/bin:/bin "$program" --create --float --rate 48000 -q -o piped.wav - || status=$?
    [ "$status" = 0 ] && cmp piped.wav sox.wav || fail "a float stream into a file: $status"
    cat take.f32 | env -i PATH=/usr/bin:/bin "$program" --create --float --rate 48000 -q -o - - >streamed.wav
    [ "$(od -An -v -tx1 -N58 streamed.wav | tr -s ' \n' ' ')" = " 52 49 46 46 ff ff ff ff 57 41 56 45 66 6d 74 20 12 00 00 00 03 00 02 00 80 bb 00 00 00 dc 05 00 08 00 20 00 00 00 66 61 63 74 04 00 00 00 00 00 00 00 64 61 74 61 ff ff ff ff " ] ||
      fail "a float stream into standard output: $(od -An -tx1 -N58 streamed.wav)"
    cmp <(tail -c +59 streamed.wav) take.f32 || fail "a float stream into standard output changed the sound"
    [ "$(ffprobe -v error -show_entries stream=codec_name,duration_ts -of csv=p=0 streamed.wav)" = pcm_f32le,24000 ] ||
      fail "ffprobe of a float stream: $(ffprobe -v error -show_streams streamed.wav)"
    run --repair streamed.wav
    expect 0 "Repaired 'streamed.wav': data size 4294967295 -> 192000 at 54, RIFF size 4294967295 -> 192050 at 4" ""
    same_samples streamed.wav take.f32 || fail "soundfile read other samples from the repaired float stream"
    # --create --guess takes a guess of little-endian float as float.
    rm WAV-HEADER-PLUS-take.f32.WAV
    run --create --guess --rate 48000 take.f32
    expect 0 $'Will create header &  make a .WAV for take.f32\ndone!' ""
    cmp WAV-HEADER-PLUS-take.f32.WAV sox.wav || fail "--create --guess of float wrote another file than sox"
    ;;

  terminal)
    # Under a pseudo-terminal, as a person runs it. Each step waits for what
    # the program prints, never for a time.
    cd "$work"
    head -c 1000 /dev/zero >small.raw
    truncate -s 64M big.raw
    mkfifo sink
    env -i PATH=/usr/bin:/bin /usr/bin/python3 - "$program" <<'PY' || fail "under a terminal"
import os, pty, re, select, sys

program = sys.argv[1]

def run(arguments, sink=None):
    """Runs the program on a terminal; with `sink`, reads its output from
    that FIFO a little at a time, and faster once the progress line shows.
    Gives the status and all that the terminal showed."""
    pid, terminal = pty.fork()
    if pid == 0:
        os.execv(program, [program] + arguments)
    shown = b""
    def show(timeout):
        nonlocal shown
        if select.select([terminal], [], [], timeout)[0]:
            try:
                shown += os.read(terminal, 4096)
            except OSError:  # the program has ended
                return False
        return True
    if sink:
        fifo = os.open(sink, os.O_RDONLY)
        # 64 KiB at most for each wait for the terminal: a few MiB a second,
        # so that the copy is still going when its line shows.
        progress = re.compile(rb"\rbig\.raw: \d+ of 64 MiB \(\d+%\), \d+\.\d MiB/s, \d+:\d\d left\x1b\[K")
        while not progress.search(shown):
            if not os.read(fifo, 65536):
                sys.exit("the copy ended before a progress line with its rate and time left: %r" % shown)
            show(0.01)
        while os.read(fifo, 1 << 20):
            pass
        os.close(fifo)
    while show(None):
        pass
    status = os.waitpid(pid, 0)[1]
    return os.waitstatus_to_exitcode(status), shown.decode("utf-8", "replace")

# A create that lasts shows its progress, with the rate and the time left,
# and erases it before "done!".
status, shown = run(["--create", "-o", "sink", "big.raw"], "sink")
if status != 0 or not shown.startswith("Will create header &  make a .WAV for big.raw\r\n"):
    sys.exit("a create onto a terminal: %d %r" % (status, shown))
if not shown.endswith("\x1b[K\r\x1b[Kdone!\r\n"):
    sys.exit("the progress line was not erased before done!: %r" % shown[-200:])

# -o - onto the terminal is refused, and nothing is written there.
status, shown = run(["--create", "-o", "-", "small.raw"])
expected = ("wavheader: cannot write '-': standard output is a terminal, which the sound would garble; nothing "
            "was written; to write it there all the same, pipe it: -o - | cat\r\n")
if status != 1 or shown != expected:
    sys.exit("-o - onto a terminal: %d %r" % (status, shown))
PY
    # The way that the line gives writes it all the same.
    script -qec "$program --create -q -o - small.raw | cat >piped.wav" /dev/null >/dev/null
    [ "$(stat -c %s piped.wav)" = 1044 ] || fail "-o - | cat under a terminal wrote $(stat -c %s piped.wav) bytes"
    ;;

  streams)
    # A file of 4,100 bytes: the canonical header, 4,042 bytes of sound and a
    # LIST of 14 after them, past the start that one read takes.
    cd "$work"
    {
      printf 'RIFF\xfc\x0f\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x44\xac\x00\x00\x10\xb1\x02\x00'
      printf '\x04\x00\x10\x00data\xca\x0f\x00\x00'
      head -c 4042 /dev/zero
      printf 'LIST\x06\x00\x00\x00INFOab'
    } >song.wav
    [ "$(stat -c %s song.wav)" = 4100 ] || fail "song.wav is $(stat -c %s song.wav) bytes, not 4100"
    run --display --json song.wav
    file=$out
    [[ $file == *'"FileLength": 4100,'*'{"id": "LIST", "offset": 4086, "size": 6}'* ]] || fail "song.wav: <<$file>>"
    # A pipe as "-", as /dev/stdin and as a FIFO: read to its end, the same
    # object with "stream": true.
    streamed=${file/'"file": "song.wav", "ok": true,'/'"file": "-", "ok": true, "stream": true,'}
    status=0
    out=$(cat song.wav | env -i PATH=/usr/bin:/bin "$program" --display --json -) || status=$?
    [ "$status" = 0 ] && [ "$out" = "$streamed" ] || fail "a pipe as -: $status <<$out>>"
    out=$(cat song.wav | env -i PATH=/usr/bin:/bin "$program" --display --json /dev/stdin) || status=$?
    [ "$out" = "${streamed/'"file": "-"'/'"file": "/dev/stdin"'}" ] || fail "a pipe as /dev/stdin: <<$out>>"
    mkfifo fifo
    cat song.wav >fifo &
    run --display --json fifo
    wait
    expect 0 "${streamed/'"file": "-"'/'"file": "fifo"'}" ""
    # A file that the shell opened is a file.
    out=$(env -i PATH=/usr/bin:/bin "$program" --display --json - <song.wav) || status=$?
    [ "$out" = "${file/'"file": "song.wav"'/'"file": "-"'}" ] || fail "a file as -: <<$out>>"
    # A FIFO opened before its writer came waits for one, as cat does, and
    # then reads what it writes; Ctrl-C ends that wait, as the signals act
    # at once for a display.
    start_waiting --display --json fifo
    cat song.wav >fifo
    status=0
    wait "$pid" || status=$?
    out=$(cat "$work/out") err=$(cat "$work/err")
    expect 0 "${streamed/'"file": "-"'/'"file": "fifo"'}" ""
    start_waiting --display fifo
    ends_by INT
    # The repair writes in place: never into a stream.
    out=$(cat song.wav | env -i PATH=/usr/bin:/bin "$program" --repair - 2>&1) && fail "--repair - succeeded"
    [ "$out" = "wavheader: cannot repair '-': standard input cannot be written in place" ] ||
      fail "--repair -: <<$out>>"
    run --repair fifo
    expect 1 "" "wavheader: cannot open 'fifo': Not a regular file"
    ;;

  output)
    cd "$work"
    mkdir in dest
    printf 'abc' >in/a.raw
    printf 'defg' >in/b.raw
    run --create in/a.raw
    expect 0 $'Will create header &  make a .WAV for a.raw\ndone!' ""
    mv in/WAV-HEADER-PLUS-a.raw.WAV beside.wav
    # -o FILE: the same bytes as beside the input, and nothing beside it.
    run --create -o dest/take.wav in/a.raw
    expect 0 $'Will create header &  make a .WAV for a.raw\ndone!' ""
    cmp beside.wav dest/take.wav || fail "-o wrote other bytes than a create beside the input"
    run --create -qodest/short.wav in/a.raw
    expect 0 "" ""
    cmp beside.wav dest/short.wav || fail "-qoFILE wrote other bytes than a create beside the input"
    # -O DIR: every output in DIR, under its usual name.
    run --create --json --output-dir=dest/ in/a.raw in/b.raw
    expect 0 '{"file": "in/a.raw", "output": "dest/WAV-HEADER-PLUS-a.raw.WAV", "ok": true, "form": "RIFF"}
{"file": "in/b.raw", "output": "dest/WAV-HEADER-PLUS-b.raw.WAV", "ok": true, "form": "RIFF"}' ""
    cmp beside.wav dest/WAV-HEADER-PLUS-a.raw.WAV || fail "-O wrote other bytes than a create beside the input"
    [ "$(tail -c 4 dest/WAV-HEADER-PLUS-b.raw.WAV)" = defg ] || fail "-O: the second output does not end in its input"
    [ "$(ls -A in | tr '\n' ' ')" = "a.raw b.raw " ] || fail "-o and -O wrote beside the inputs: $(ls -A in)"
    # --no-clobber, or -n with --create: an output name that holds anything
    # is refused and left as it is; the other FILEs still run.
    printf 'old' >dest/take.wav
    ln -s take.wav dest/link.wav
    for option in --no-clobber -n; do
      for name in take.wav link.wav; do
        run --create $option -o "dest/$name" in/a.raw
        expect 1 "Will create header &  make a .WAV for a.raw" \
          "wavheader: cannot create 'dest/$name': it exists already; it was left as it is"
      done
      [ "$(cat dest/take.wav)" = old ] && [ -L dest/link.wav ] || fail "$option changed what the name held"
    done
    rm dest/WAV-HEADER-PLUS-b.raw.WAV
    run --create -n -O dest in/a.raw in/b.raw
    expect 1 $'Will create header &  make a .WAV for a.raw\nWill create header &  make a .WAV for b.raw\ndone!' \
      "wavheader: cannot create 'dest/WAV-HEADER-PLUS-a.raw.WAV': it exists already; it was left as it is"
    [ "$(tail -c 4 dest/WAV-HEADER-PLUS-b.raw.WAV)" = defg ] || fail "-n -O: the free name was not written"
    [ "$(ls -A dest | tr '\n' ' ')" = "WAV-HEADER-PLUS-a.raw.WAV WAV-HEADER-PLUS-b.raw.WAV link.wav short.wav take.wav " ] ||
      fail "a refused run left $(ls -A dest)"
    # -n with --repair is still the dry run: it tells and writes nothing.
    cp dest/WAV-HEADER-PLUS-b.raw.WAV zeroed.wav
    printf '\0\0\0\0' | dd of=zeroed.wav bs=1 seek=40 conv=notrunc status=none
    cp zeroed.wav zeroed.before
    run --repair -n zeroed.wav
    expect 0 "Would repair 'zeroed.wav': data size 0 -> 4 at 40" ""
    cmp zeroed.wav zeroed.before || fail "--repair -n wrote"
    ;;

  stdout)
    # -o -: standard output takes the WAV alone, the same bytes as a create
    # into a file; every other line goes to standard error.
    mkdir "$work/files"
    cd "$work/files"
    head -c 300007 /dev/urandom >in.raw
    run --create in.raw
    mv WAV-HEADER-PLUS-in.raw.WAV file.wav
    announced=$'Will create header &  make a .WAV for in.raw\ndone!'
    status=0
    env -i PATH=/usr/bin:/bin "$program" --create -o - in.raw >redirected.wav 2>"$work/err" || status=$?
    [ "$status" = 0 ] && [ "$(cat "$work/err")" = "$announced" ] || fail "-o - into a file: $status <<$(cat "$work/err")>>"
    cmp file.wav redirected.wav || fail "-o - into a file wrote other bytes than a create into a file"
    status=0
    env -i PATH=/usr/bin:/bin "$program" --create -o - in.raw 2>"$work/err" | cat >piped.wav || status=$?
    [ "$status" = 0 ] && [ "$(cat "$work/err")" = "$announced" ] || fail "-o - into a pipe: $status <<$(cat "$work/err")>>"
    cmp file.wav piped.wav || fail "-o - into a pipe wrote other bytes than a create into a file"
    [ "$(ls -A | tr '\n' ' ')" = "file.wav in.raw piped.wav redirected.wav " ] || fail "-o - left $(ls -A)"
    # A file that the shell opened is written from where it stands, in order.
    { printf 'before'; env -i PATH=/usr/bin:/bin "$program" --create -q -o - in.raw; printf 'after'; } >framed
    cmp framed <(printf 'before'; cat file.wav; printf 'after') || fail "-o - did not write where standard output stood"
    env -i PATH=/usr/bin:/bin "$program" --create -q -o - in.raw >>framed
    cmp framed <(printf 'before'; cat file.wav; printf 'after'; cat file.wav) || fail "-o - >> did not append"
    # Standard output that leads to the input itself is refused unwritten.
    cp in.raw same.raw
    status=0
    env -i PATH=/usr/bin:/bin "$program" --create -o - same.raw 1<>same.raw 2>"$work/err" || status=$?
    [ "$status" = 1 ] || fail "-o - into the input: status $status"
    [ "$(tail -n 1 "$work/err")" = "wavheader: cannot write '-': it is the input itself; nothing was written" ] ||
      fail "-o - into the input: <<$(cat "$work/err")>>"
    cmp in.raw same.raw || fail "-o - wrote into its own input"
    # A signal ends the run at once, also while the output waits for a
    # reader that does not read (a FIFO held open), and so does a reader
    # that goes away.
    truncate -s 64M big.raw
    mkfifo fifo
    exec 3<>fifo
    # The wait below looks for the announcement in a file that earlier runs
    # wrote: it must hold only this run's. A signal that reached the job's
    # subshell before its exec would run the script's EXIT trap there.
    rm -f "$work/err"
    (exec env -i PATH=/usr/bin:/bin "$program" --create -o - big.raw >fifo 2>"$work/err" 3<&-) &
    pid=$!
    wait_for_announcement "$pid" "$work/err"
    kill -TERM "$pid"
    status=0
    timeout 10 tail --pid="$pid" -f /dev/null || fail "-o - still ran 10 s after SIGTERM, with its output waiting"
    wait "$pid" || status=$?
    exec 3<&-
    [ "$status" = $((128 + 15)) ] || fail "-o - waiting for its reader: status $status after SIGTERM"
    status=0
    env -i PATH=/usr/bin:/bin "$program" --create -q -o - big.raw | head -c 44 >head.wav || status=$?
    [ "$status" = $((128 + 13)) ] || fail "-o - into a reader that went away: status $status, not that of SIGPIPE"
    # The sizes of 64 MiB of sound: 0x04000024 and 0x04000000.
    [ "$(od -An -tx1 -j4 -N4 head.wav)" = " 24 00 00 04" ] && [ "$(od -An -tx1 -j40 -N4 head.wav)" = " 00 00 00 04" ] ||
      fail "-o - of 64 MiB: the header is <<$(od -An -tx1 head.wav)>>"
    ;;

  stdin)
    # --create -: standard input, read to its end. Into a file, the sizes
    # are those of a create of the same bytes from a file; into standard
    # output they say 0xFFFFFFFF, which --repair then puts right.
    mkdir "$work/files"
    cd "$work/files"
    head -c 300008 /dev/urandom >in.raw
    run --create -q in.raw
    mv WAV-HEADER-PLUS-in.raw.WAV file.wav
    status=0
    cat in.raw | env -i PATH=/usr/bin:/bin "$program" --create - -o piped.wav >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = 0 ] && [ "$(cat "$work/out")" = $'Will create header &  make a .WAV for stdin\ndone!' ] ||
      fail "--create - -o FILE: $status <<$(cat "$work/out")>> <<$(cat "$work/err")>>"
    cmp file.wav piped.wav || fail "--create - -o FILE wrote other bytes than a create from a file"
    cat in.raw | env -i PATH=/usr/bin:/bin "$program" --create - -o - >streamed.wav 2>"$work/err"
    [ "$(od -An -tx1 -j4 -N4 streamed.wav)" = " ff ff ff ff" ] && [ "$(od -An -tx1 -j40 -N4 streamed.wav)" = " ff ff ff ff" ] ||
      fail "--create - -o -: the sizes are not 0xFFFFFFFF: $(od -An -tx1 -N44 streamed.wav)"
    cmp <(tail -c +45 streamed.wav) in.raw || fail "--create - -o - does not hold the input after its header"
    run --repair streamed.wav
    expect 0 "Repaired 'streamed.wav': data size 4294967295 -> 300008 at 40, RIFF size 4294967295 -> 300044 at 4" ""
    cmp file.wav streamed.wav || fail "the repaired stream is not the create from a file"
    [ "$(ls -A | tr '\n' ' ')" = "file.wav in.raw piped.wav streamed.wav " ] || fail "--create - left $(ls -A)"
    # A signal while standard input gives nothing (a FIFO that a writer
    # holds open) stops the create at once, and leaves nothing.
    mkfifo fifo
    exec 3<>fifo
    rm -f "$work/out" "$work/err"
    (exec env -i PATH=/usr/bin:/bin "$program" --create - -o waiting.wav <fifo >"$work/out" 2>"$work/err" 3<&-) &
    pid=$!
    wait_for_announcement "$pid"
    kill -TERM "$pid"
    timeout 10 tail --pid="$pid" -f /dev/null || fail "--create - still ran 10 s after SIGTERM, waiting for input"
    status=0
    wait "$pid" || status=$?
    exec 3<&-
    [ "$status" = $((128 + 15)) ] || fail "--create - waiting for input: status $status after SIGTERM"
    [ "$(cat "$work/err")" = "wavheader: cannot create 'waiting.wav': cancelled; the incomplete output was removed" ] ||
      fail "--create - waiting for input: <<$(cat "$work/err")>>"
    [ ! -e waiting.wav ] && [ "$(ls -A | tr '\n' ' ')" = "fifo file.wav in.raw piped.wav streamed.wav " ] ||
      fail "a cancelled --create - left $(ls -A)"
    # A FIFO opened before its writer came waits for one, and takes all that
    # it writes; Ctrl-C ends that wait, and leaves nothing.
    start_waiting --create fifo -o late.wav
    cat in.raw >fifo
    status=0
    wait "$pid" || status=$?
    [ "$status" = 0 ] && [ "$(cat "$work/out")" = $'Will create header &  make a .WAV for fifo\ndone!' ] ||
      fail "--create of a FIFO whose writer came later: $status <<$(cat "$work/out")>> <<$(cat "$work/err")>>"
    cmp file.wav late.wav || fail "--create of a FIFO whose writer came later wrote other bytes than a create from a file"
    start_waiting --create fifo -o never.wav
    ends_by INT
    [ "$(cat "$work/err")" = "wavheader: cannot create 'never.wav': cancelled; the incomplete output was removed" ] ||
      fail "--create waiting for a writer: <<$(cat "$work/err")>>"
    [ ! -e never.wav ] || fail "a create cancelled while it waited for a writer left its output"
    ;;

  json-names)
    # Each name goes out in JSON and comes back through Python's json, as a
    # string or as its bytes, to the very file: the display of what the
    # JSON named is the file's own.
    cd "$work"
    names=('back\slash.wav' 'say "hi".wav' $'two\nlines.wav' $'c1\xc2\x9d.wav' $'rtl\xe2\x80\xaegnp.wav'
      $'caf\xe9.wav' $'\xc3\xa9t\xc3\xa9 \xe2\x82\xac.wav')
    for name in "${names[@]}"; do
      printf 'RIFF\x04\x00\x00\x00WAVE' >"$name"
      run --display --json -- "$name"
      [ "$status" = 0 ] || fail "--display --json of $(printf %q "$name"): status $status"
      printf '%s' "$out" >json
      /usr/bin/python3 -c '
import json, os, sys
name = json.load(open("json"))["file"]
os.write(1, bytes(name) if isinstance(name, list) else os.fsencode(name))' >back
      [ "$(cat back)" = "$name" ] || fail "the JSON of $(printf %q "$name") leads to $(printf %q "$(cat back)")"
      run --display --json -- "$(cat back)"
      [ "$status" = 0 ] || fail "the name from JSON, $(printf %q "$(cat back)"), cannot be displayed: $err"
    done
    ;;

  help)
    version=$3
    run
    [ "$status" != 0 ] || fail "the window opened with no display; the checks below would prove nothing"
    run --help
    [ "$status" = 0 ] || fail "--help: status $status ($err)"
    [ -z "$err" ] || fail "--help wrote to standard error: $err"
    [[ $out == "Usage: wavheader "* ]] || fail "--help does not start with the usage line: $out"
    for option in --create --channels --rate --bits --output --output-dir --no-clobber --display --dry-run --guess \
      --json --quiet --help --version; do
      grep -qE "^ +(-[a-zA-Z], )?$option[ =]" <<<"$out" || fail "--help does not name $option"
    done
    grep -qE "^  -n +.*--no-clobber" <<<"$out" || fail "--help does not tell what -n is"
    run --version
    expect 0 "wavheader $version" ""
    run -v
    expect 0 "wavheader $version" ""
    # Output that is lost is a failure, as with every other output.
    for option in --help --version; do
      for target in /dev/full closed; do
        status=0
        if [ $target = closed ]; then
          env -i PATH=/usr/bin:/bin "$program" $option >&- 2>"$work/err" || status=$?
          reason=$(reason 9)
        else
          env -i PATH=/usr/bin:/bin "$program" $option >$target 2>"$work/err" || status=$?
          reason=$(reason 28)
        fi
        [ "$status" = 1 ] && [ "$(cat "$work/err")" = "wavheader: cannot write standard output: $reason" ] ||
          fail "$option to $target: status $status, standard error <<$(cat "$work/err")>>"
      done
    done
    ;;

  usage)
    cd "$work"
    echo x >given.raw
    echo x >-x.raw
    for arguments in "--bogus" "--create" "--display" "--json" "--json given.raw" "--create --display given.raw" \
      "given.raw given.raw" "-x given.raw" "--create --bits 12 given.raw" "--create --rate" \
      "--display --channels 1 given.raw" "--bits 8 given.raw" "--repair" "--repair --create given.raw" \
      "--display given.raw --repair" "--repair --rate 8000 given.raw"; do
      # shellcheck disable=SC2086 # each case is a list of words
      run $arguments
      [ "$status" = 2 ] || fail "wavheader $arguments: status $status, not 2"
      [ -z "$out" ] || fail "wavheader $arguments wrote to standard output: $out"
      grep -qx "Try 'wavheader --help' for more information." <<<"$err" ||
        fail "wavheader $arguments: no hint at --help in <<$err>>"
    done
    [ ! -e WAV-HEADER-PLUS-given.raw.WAV ] || fail "a usage error still created a file"
    # A word with one dash is one option, and most likely a file name.
    for arguments in "--display -x.raw" "-x.raw --create" "--display -qx"; do
      # shellcheck disable=SC2086 # each case is a list of words
      run $arguments
      word=${arguments#--display }
      word=${word% --create}
      expect 2 "" "wavheader: unknown option '$word'; put -- before a FILE whose name begins with '-'
Try 'wavheader --help' for more information."
    done
    run --display --json=yes given.raw
    expect 2 "" "wavheader: option '--json' takes no argument
Try 'wavheader --help' for more information."
    # A format that no header carries, or format options without --create:
    # each told as what the option takes and what it was given.
    bits16="2 channels of 16 bits"
    while IFS='|' read -r arguments message; do
      # shellcheck disable=SC2086 # each case is a list of words
      run $arguments
      expect 2 "" "wavheader: $message
Try 'wavheader --help' for more information."
    done <<EOF
--create --channels two given.raw|--channels takes a whole number from 1 to 32767 at 16 bits, not 'two'
--create --channels 0 given.raw|--channels takes a whole number from 1 to 32767 at 16 bits, not '0'
--create --rate 0 given.raw|--rate takes a whole number of Hz (or of kHz with k, as 44.1k) from 1 to 1073741823 for $bits16, not '0'
--create --bits 12 given.raw|--bits takes 8, 16, 24 or 32, not '12'
--create --rate=1073741824 given.raw|--rate takes a whole number of Hz (or of kHz with k, as 44.1k) from 1 to 1073741823 for $bits16, not '1073741824'
--create --channels 6 --bits 32 --rate 178956971 given.raw|--rate takes a whole number of Hz (or of kHz with k, as 44.1k) from 1 to 178956970 for 6 channels of 32 bits, not '178956971'
--create given.raw --rate|option '--rate' needs an argument
--display --rate 8000 given.raw|--rate needs --create or --repair
--channels 1 given.raw|--channels needs --create or --repair
--display --json --bits 24 given.raw|--bits needs --create or --repair
--repair --bits 8 given.raw|--repair takes --channels, --rate and --bits together, or --like
--repair --channels 2 --rate 8000 --bits 12 given.raw|--bits takes 8, 16, 24 or 32, not '12'
--repair --like good.wav --rate 8000 given.raw|--like and --channels, --rate or --bits cannot be given together
--repair --like= given.raw|--like takes the name of a WAV file of the same format
--display --like good.wav given.raw|--like needs --repair
--display given.raw --repair|--display and --repair cannot be given together
--quiet given.raw|--quiet needs --create, --display, --repair or --guess
--display --dry-run given.raw|--dry-run needs --repair
--create --to-end given.raw|--to-end needs --repair
--display -n given.raw|-n needs --create (--no-clobber) or --repair (--dry-run)
--create -o x.wav given.raw other.raw|--output names the output of one FILE, not of 2; --output-dir takes the outputs of many
--create -o x.wav -O out given.raw|--output and --output-dir cannot be given together
--display -o x.wav given.raw|--output needs --create
--repair -O out given.raw|--output-dir needs --create
--display --no-clobber given.raw|--no-clobber needs --create
--create -o out/ given.raw|--output takes the name of a file, not 'out/'; --output-dir takes a folder
--create given.raw -o|option '-o' needs an argument
--create given.raw --output-dir|option '--output-dir' needs an argument
--create --json -o - given.raw|--json prints on standard output, which --output - gives to the WAV
--create -|--create - needs --output: standard input has no folder to write beside
--create -O dest given.raw -|--create - needs --output: standard input has no folder to write beside
--guess|--guess needs at least one FILE
--display --guess given.raw|--display and --guess cannot be given together
--guess --repair given.raw|--repair and --guess cannot be given together
--create --guess --channels 1 given.raw|--channels cannot be given with --guess, which takes it from each FILE
--create --guess --bits 24 given.raw|--bits cannot be given with --guess, which takes it from each FILE
--create --guess --rate 536870912 given.raw|--rate takes a whole number of Hz (or of kHz with k, as 44.1k) from 1 to 536870911 for 2 channels of 32 bits, not '536870912'
--guess --rate 8000 given.raw|--rate needs --create or --repair
--guess -o x.wav given.raw|--output needs --create
--create --float --bits 16 given.raw|--bits takes only 32 with --float, not '16'
--create --guess --float given.raw|--float cannot be given with --guess, which takes it from each FILE
--display --float given.raw|--float needs --create
--c given.raw|option '--c' is ambiguous; possibilities: '--create' '--channels'
--create --out=x.wav given.raw|option '--out' is ambiguous; possibilities: '--output' '--output-dir'
--d given.raw|option '--d' is ambiguous; possibilities: '--display' '--dry-run'
EOF
    [ ! -e x.wav ] || fail "a usage error of -o still created a file"
    run --create --bits $'\e[2J' given.raw
    expect 2 "" "wavheader: --bits takes 8, 16, 24 or 32, not '\\x1b[2J'
Try 'wavheader --help' for more information."
    [ ! -e WAV-HEADER-PLUS-given.raw.WAV ] || fail "a format that was refused still created a file"
    # Clusters of the short options, long options shortened, options after
    # the files, and "--".
    run --di -q given.raw --j
    [ "$status" = 0 ] && [[ $out == '{"file": "given.raw", "ok": true, '* ]] || fail "--di -q given.raw --j: $status <<$out>>"
    run --display -- -x.raw
    [ "$status" = 0 ] && [[ $out == "File                            -x.raw"* ]] || fail "-- -x.raw: $status <<$out>>"
    # --repair reaches the repair, -n and --to-end with it: a file that is no
    # WAVE form is refused.
    run --rep -n --to-end --json given.raw
    expect 1 '{"file": "given.raw", "ok": false, "repaired": false, "error": "cannot repair '"'given.raw'"': not a RIFF, RF64 or BW64 WAVE file"}' \
      "wavheader: cannot repair 'given.raw': not a RIFF, RF64 or BW64 WAVE file"
    run -qv
    expect 0 "wavheader $("$program" --version | cut -d' ' -f2)" ""
    ;;

  paths)
    cd "$work"
    mkdir sub
    printf 'RIFF\x08\x00\x00\x00WAVE' >$'caf\xe9.raw'
    printf 'RIFF' >sub/-dash.raw
    # A name that is not UTF-8 is found by its bytes and shown escaped; a
    # relative path stays relative; "--" ends the options.
    run --display --json $'caf\xe9.raw' -- sub/-dash.raw
    [ "$status" = 0 ] || fail "status $status ($err)"
    expected=$(printf '%s\n' \
      '{"file": [99, 97, 102, 233, 46, 114, 97, 119], "ok": true, "ChunkID": "RIFF", "ChunkSize": 8, "Format": "WAVE", "Subchunk1ID": "\u0000\u0000\u0000\u0000", "Subchunk1Size": 0, "AudioFormat": 0, "NumChannels": 0, "SampleRate": 0, "ByteRate": 0, "BlockAlign": 0, "BitsPerSample": 0, "Subchunk2ID": "\u0000\u0000\u0000\u0000", "Subchunk2Size": 0, "FileLength": 12, "CorrectChunkSize": 4, "CorrectDataSize": -32, "chunks": [], "canonical": false, "sizesMatch": null, "format": null, "data": null, "trailingBytes": 0}' \
      '{"file": "sub/-dash.raw", "ok": true, "ChunkID": "RIFF", "ChunkSize": 0, "Format": "\u0000\u0000\u0000\u0000", "Subchunk1ID": "\u0000\u0000\u0000\u0000", "Subchunk1Size": 0, "AudioFormat": 0, "NumChannels": 0, "SampleRate": 0, "ByteRate": 0, "BlockAlign": 0, "BitsPerSample": 0, "Subchunk2ID": "\u0000\u0000\u0000\u0000", "Subchunk2Size": 0, "FileLength": 4, "CorrectChunkSize": -4, "CorrectDataSize": -40, "chunks": [], "canonical": false, "sizesMatch": null, "format": null, "data": null, "trailingBytes": 0}')
    expect 0 "$expected" ""
    run --create --json -- sub/-dash.raw
    expect 0 '{"file": "sub/-dash.raw", "output": "sub/WAV-HEADER-PLUS--dash.raw.WAV", "ok": true, "form": "RIFF"}' ""
    [ "$(stat -c %s sub/WAV-HEADER-PLUS--dash.raw.WAV)" = 48 ] || fail "the output is not 44 + 4 bytes long"
    run --create $'caf\xe9.raw'
    expect 0 $'Will create header &  make a .WAV for caf\\xe9.raw\ndone!' ""
    [ -f $'WAV-HEADER-PLUS-caf\xe9.raw.WAV' ] || fail "no output named by the input's bytes"
    # Lines that cannot be written are no success.
    status=0
    env -i PATH=/usr/bin:/bin "$program" --display --json sub/-dash.raw >/dev/full 2>"$work/err" || status=$?
    [ "$status" = 1 ] && [ "$(cat "$work/err")" = "wavheader: cannot write standard output: $(reason 28)" ] ||
      fail "standard output on a full device: status $status, standard error <<$(cat "$work/err")>>"
    ;;

  format)
    # A create in the format of the options: its header, byte by byte, and
    # the display of the file it wrote.
    cd "$work"
    printf '\x01\x02\x03\x04\x05\x06' >take.raw
    run --create --channels 1 --rate 48000 --bits 24 take.raw
    expect 0 $'Will create header &  make a .WAV for take.raw\ndone!' ""
    header=$(od -An -v -tx1 WAV-HEADER-PLUS-take.raw.WAV | tr -s ' \n' ' ')
    [ "$header" = " 52 49 46 46 2a 00 00 00 57 41 56 45 66 6d 74 20 10 00 00 00 01 00 01 00 80 bb 00 00 80 32 02 00 03 00 18 00 64 61 74 61 06 00 00 00 01 02 03 04 05 06 " ] ||
      fail "the header of 1 channel at 48000 Hz and 24 bits is <<$header>>"
    run --display --json WAV-HEADER-PLUS-take.raw.WAV
    expect 0 '{"file": "WAV-HEADER-PLUS-take.raw.WAV", "ok": true, "ChunkID": "RIFF", "ChunkSize": 42, "Format": "WAVE", "Subchunk1ID": "fmt ", "Subchunk1Size": 16, "AudioFormat": 1, "NumChannels": 1, "SampleRate": 48000, "ByteRate": 144000, "BlockAlign": 3, "BitsPerSample": 24, "Subchunk2ID": "data", "Subchunk2Size": 6, "FileLength": 50, "CorrectChunkSize": 42, "CorrectDataSize": 6, "chunks": [{"id": "fmt ", "offset": 12, "size": 16}, {"id": "data", "offset": 36, "size": 6}], "canonical": true, "sizesMatch": true, "format": {"audioFormat": 1, "channels": 1, "sampleRate": 48000, "byteRate": 144000, "blockAlign": 3, "bitsPerSample": 24}, "data": {"offset": 36, "size": 6, "presentSize": 6, "frames": 2, "seconds": 4.1666666666666665e-05}, "trailingBytes": 0}' ""
    # Options shortened, with their values after '=', and the last of each counts.
    run --create --json --ch=2 --bits 8 --ra 8000 --rate=22050 take.raw
    expect 0 '{"file": "take.raw", "output": "WAV-HEADER-PLUS-take.raw.WAV", "ok": true, "form": "RIFF"}' ""
    header=$(od -An -v -tx1 -j20 -N16 WAV-HEADER-PLUS-take.raw.WAV | tr -s ' \n' ' ')
    [ "$header" = " 01 00 02 00 22 56 00 00 44 ac 00 00 02 00 08 00 " ] ||
      fail "the format of 2 channels at 22050 Hz and 8 bits is <<$header>>"
    # The same options rebuild a header lost as 44 zeros, and so does a
    # sibling of the format, --like it: the file comes back byte for byte.
    cp WAV-HEADER-PLUS-take.raw.WAV sibling.wav
    for format in "--channels 2 --bits 8 --rate=22050" "--like sibling.wav"; do
      cp sibling.wav lost.wav
      head -c 44 /dev/zero | dd of=lost.wav conv=notrunc status=none
      run --repair $format lost.wav
      [ "$status" = 0 ] && [ -z "$err" ] || fail "--repair $format: status $status, <<$err>>"
      cmp sibling.wav lost.wav || fail "--repair $format did not bring the header back"
    done
    # sox's short names, -c, -r and -b, also clustered, and rates in kHz.
    while IFS='|' read -r arguments expected; do
      # shellcheck disable=SC2086 # each case is a list of words
      run --create -q $arguments take.raw
      header=$(od -An -v -tx1 -j20 -N16 WAV-HEADER-PLUS-take.raw.WAV | tr -s ' \n' ' ')
      [ "$status" = 0 ] && [ "$header" = "$expected" ] || fail "--create $arguments: $status <<$err>> <<$header>>"
    done <<EOF
-c 1 -r 48k -b 24| 01 00 01 00 80 bb 00 00 80 32 02 00 03 00 18 00 
-c1 -r44.1k -b16| 01 00 01 00 44 ac 00 00 88 58 01 00 02 00 10 00 
-qc 2 -r 22050| 01 00 02 00 22 56 00 00 88 58 01 00 04 00 10 00 
--rate=11.025k --bits 8 -c 1| 01 00 01 00 11 2b 00 00 11 2b 00 00 01 00 08 00 
EOF
    run --create -c
    expect 2 "" "wavheader: option '-c' needs an argument
Try 'wavheader --help' for more information."
    ;;

  failures)
    cd "$work"
    mkdir folder
    # Each failure names the file as it was given and the system's reason.
    run --create missing.raw
    expect 1 "" "wavheader: cannot open 'missing.raw': $(reason 2)"
    run --display folder
    expect 1 "" "wavheader: cannot open 'folder': $(reason 21)"
    run --create --json missing.raw folder
    expect 1 "$(printf '%s\n' "{\"file\": \"missing.raw\", \"ok\": false, \"error\": \"cannot open 'missing.raw': $(reason 2)\"}" \
      "{\"file\": \"folder\", \"ok\": false, \"error\": \"cannot open 'folder': $(reason 21)\"}")" \
      "$(printf '%s\n' "wavheader: cannot open 'missing.raw': $(reason 2)" "wavheader: cannot open 'folder': $(reason 21)")"

    # A link at the output name, to a file that is not the input: that file
    # is left as it is, and nothing is written.
    echo "input" >linked.raw
    echo "someone else's file" >other.txt
    ln -s other.txt WAV-HEADER-PLUS-linked.raw.WAV
    run --create linked.raw
    [ "$status" = 1 ] || fail "a link at the output name: status $status, not 1"
    [ "$out" = "Will create header &  make a .WAV for linked.raw" ] || fail "a link at the output name: <<$out>>"
    [ "$err" = "wavheader: cannot create 'WAV-HEADER-PLUS-linked.raw.WAV': it is a symbolic link; nothing was written" ] ||
      fail "a link at the output name: standard error <<$err>> is not one line naming the output"
    [ "$(cat other.txt)" = "someone else's file" ] || fail "the file behind the link was changed"
    [ -L WAV-HEADER-PLUS-linked.raw.WAV ] || fail "the link was replaced"

    # A folder that takes no new file is named as it was given, "." and the
    # root too, and an old output in it by its name there. Root may make
    # files anywhere, so its run becomes nobody.
    mkdir -m 755 locked
    echo "input" >locked/a.raw
    echo "old output" >locked/WAV-HEADER-PLUS-a.raw.WAV
    chmod 644 locked/a.raw
    chmod 666 locked/WAV-HEADER-PLUS-a.raw.WAV
    chmod 555 locked
    chmod 711 "$work"
    unprivileged=()
    [ "$(id -u)" != 0 ] || unprivileged=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    for case in ".|--create a.raw" "/|--create --output-dir / a.raw"; do
      folder=${case%%|*}
      status=0
      (cd locked && env -i PATH=/usr/bin:/bin "${unprivileged[@]}" "$program" ${case#*|} >"$work/out" 2>"$work/err") ||
        status=$?
      left="the old output 'WAV-HEADER-PLUS-a.raw.WAV' was left as it is"
      [ "$folder" = / ] && left="nothing was written"
      [ "$status" = 1 ] &&
        [ "$(cat "$work/err")" = "wavheader: cannot make a new file in the folder '$folder': $(reason 13); $left" ] ||
        fail "a folder that takes no new file ($folder): status $status, standard error <<$(cat "$work/err")>>"
    done
    [ "$(cat locked/WAV-HEADER-PLUS-a.raw.WAV)" = "old output" ] || fail "the old output in a locked folder was changed"
    chmod 755 locked

    ;;

  full-disk)
    # A tmpfs of 16 pages, in a mount namespace of its own, with an input of
    # 10 pages beside which a copy of 11 cannot fit.
    # Root without namespaces mounts it where it stands, for the test's time.
    if [ -z "${IN_NAMESPACE:-}" ]; then
      if unshare --mount --map-root-user true 2>/dev/null; then
        IN_NAMESPACE=1 unshare --mount --map-root-user "$0" full-disk "$program"
        exit
      fi
      if [ "$(id -u)" != 0 ]; then
        echo "neither a mount namespace nor root here to mount a small tmpfs: no full disk to try"
        exit 77
      fi
    fi
    cd "$work"
    mkdir full
    mount -t tmpfs -o size=64k tmpfs full
    trap '[ "$BASHPID" = $$ ] && { cd /; umount "$work/full"; rm -rf "$work"; }' EXIT
    cd full
    head -c 40960 /dev/urandom >big.raw
    run --create big.raw
    [ "$status" = 1 ] || fail "a full disk: status $status, not 1"
    [ "$out" = "Will create header &  make a .WAV for big.raw" ] || fail "a full disk: <<$out>>"
    [ "$(wc -l <"$work/err")" = 1 ] && grep -qF ": $(reason 28)" <<<"$err" ||
      fail "a full disk: standard error <<$err>> is not one line giving the reason"
    [ ! -e WAV-HEADER-PLUS-big.raw.WAV ] || fail "the incomplete output was left behind"
    ;;

  interrupt)
    # A signal while a create copies: the incomplete output is removed, the
    # line that says so reaches standard error whatever it is (a file, a
    # pipe, a terminal), and the program ends by the signal, as a shell
    # expects of an interrupted tool.
    mkdir "$work/files"
    cd "$work/files"
    truncate -s 1G big.raw
    output=WAV-HEADER-PLUS-big.raw.WAV
    cancelled="wavheader: cannot create '$output': cancelled; the incomplete output was removed"
    for target_signal in file:INT pipe:TERM pipe:QUIT terminal:INT terminal:HUP; do
      target=${target_signal%:*} signal=${target_signal#*:}
      rm -f "$work/out" "$work/err" "$work/pid" "$work/o" "$work/e"
      readers=()
      # Each job is started in a subshell: one that the shell starts with &
      # alone inherits SIGINT and SIGQUIT ignored.
      create=(env -i PATH=/usr/bin:/bin "$program" --create big.raw)
      case $target in
        file)
          (exec "${create[@]}" >"$work/out" 2>"$work/err") &
          pid=$!
          ;;
        pipe)
          mkfifo "$work/o" "$work/e"
          cat <"$work/o" >"$work/out" &
          readers+=($!)
          cat <"$work/e" >"$work/err" &
          readers+=($!)
          (exec "${create[@]}" >"$work/o" 2>"$work/e") &
          pid=$!
          ;;
        terminal)
          # script(1) gives the program a terminal of its own for both, and
          # keeps what the terminal showed in its log.
          (exec script -qefc "echo \$\$ >'$work/pid'; exec ${create[*]}" "$work/out" </dev/null >/dev/null) &
          for _ in $(seq 2000); do
            [ -s "$work/pid" ] && break
            sleep 0.005
          done
          pid=$(cat "$work/pid")
          ;;
      esac
      runner=$!
      # The announcement comes before the copy, whose first progress report
      # then finds the signal.
      wait_for_announcement "$pid"
      kill "-$signal" "$pid" 2>/dev/null || true
      status=0
      wait "$runner" || status=$?
      for reader in "${readers[@]}"; do wait "$reader"; done
      if [ "$status" = 0 ] && grep -q "^done!" "$work/out"; then
        echo "the create ended before it could be interrupted"
        exit 77
      fi
      number=$(kill -l "$signal")
      [ "$status" = $((128 + number)) ] || fail "$target, SIG$signal: status $status, not that of the signal"
      if [ "$target" = terminal ]; then
        # The terminal's log holds both outputs, each line ended in CR LF.
        grep -qxF "$cancelled"$'\r' "$work/out" || fail "$target, SIG$signal: no cancel line in <<$(cat "$work/out")>>"
      else
        [ "$(cat "$work/err")" = "$cancelled" ] || fail "$target, SIG$signal: standard error was <<$(cat "$work/err")>>"
      fi
      [ ! -e "$output" ] || fail "$target, SIG$signal: the incomplete output was left behind"
      [ "$(ls -A)" = big.raw ] || fail "$target, SIG$signal: the run left $(ls -A)"
    done
    ;;

  commit)
    # The end of a create, traced: its data on the device, the move over the
    # name, the folder on the device, and only then "done!". A signal sent
    # as the data's sync begins cancels the run; one sent once the name
    # holds the new output lets that output complete.
    command -v strace >/dev/null || {
      echo "no strace here to trace the program"
      exit 77
    }
    mkdir "$work/files"
    cd "$work/files"
    head -c 100000 /dev/urandom >in.raw
    head -c 3000 /dev/urandom >next.raw
    output=WAV-HEADER-PLUS-in.raw.WAV
    announced="Will create header &  make a .WAV for in.raw"
    # traced INJECTION FILE...: runs a create of the FILEs under strace, with
    # standard output and error on pipes, the calls of the commit in
    # $work/trace, and INJECTION (strace's -e inject=...) if not empty.
    traced() {
      local injection=$1
      shift
      rm -f "$work/o" "$work/e" "$work/trace"
      mkfifo "$work/o" "$work/e"
      cat <"$work/o" >"$work/out" &
      local out_reader=$!
      cat <"$work/e" >"$work/err" &
      local err_reader=$!
      local inject=()
      [ -z "$injection" ] || inject=(-e "inject=$injection")
      status=0
      # (A sanitized build's leak check cannot run under a tracer.)
      env -i PATH=/usr/bin:/bin ASAN_OPTIONS=detect_leaks=0 strace -o "$work/trace" -e trace=fdatasync,linkat,renameat,renameat2,unlinkat,fsync,write "${inject[@]}" \
        "$program" --create "$@" >"$work/o" 2>"$work/e" || status=$?
      wait "$out_reader" "$err_reader"
      out=$(cat "$work/out")
      err=$(cat "$work/err")
    }
    # at PATTERN: the line of the trace where PATTERN first stands, or 0.
    at() { grep -nF -m1 "$1" "$work/trace" | cut -d: -f1 || echo 0; }
    ordered() {
      local previous=0 line
      for pattern in "$@"; do
        line=$(at "$pattern")
        [ "${line:-0}" -gt "$previous" ] || return 1
        previous=$line
      done
    }
    # A new name, then the same name over an old output.
    for old in no yes; do
      traced "" in.raw
      expect 0 "$announced
done!" ""
      if [ $old = no ]; then
        ordered "fdatasync(" "\"$output\", AT_SYMLINK_FOLLOW)" "fsync(" 'write(1, "done!' ||
          fail "a new output: not synced, linked, its folder synced and then done!: $(cat "$work/trace")"
      else
        ordered "fdatasync(" "RENAME_EXCHANGE)" "unlinkat(" "fsync(" 'write(1, "done!' ||
          fail "over an old output: not synced, swapped, the old one removed, its folder synced and then done!: $(cat "$work/trace")"
      fi
    done
    # The folder's sync fails once the name holds the new output: the line
    # says so, and the run fails.
    for old in no yes; do
      rm -f "$output"
      [ $old = no ] || printf 'old output' >"$output"
      traced fsync:error=EIO:when=1 in.raw
      left="the name holds the new output"
      [ $old = no ] || left="the old output is gone, and the name holds the new one"
      expect 1 "$announced" "wavheader: cannot write '$output': Input/output error; $left"
      cmp -s <(tail -c +45 "$output") in.raw || fail "old output $old: the name does not hold the new output"
    done
    cmp -s <(tail -c +45 "$output") in.raw || fail "the output does not hold the input"
    printf 'old output' >"$output"
    # SIGTERM as the data's sync begins: the old output stays.
    traced fdatasync:signal=TERM in.raw
    expect 143 "$announced" "wavheader: cannot create '$output': cancelled; the incomplete output was removed"
    [ "$(cat "$output")" = "old output" ] || fail "a signal during the sync replaced the old output"
    [ "$(ls -A | sort | tr '\n' ' ')" = "$output in.raw next.raw " ] || fail "the cancelled run left $(ls -A)"
    # SIGTERM as the folder's sync begins, once the name holds the new
    # output: done!, and no FILE after it.
    for files in "in.raw" "in.raw next.raw"; do
      printf 'old output' >"$output"
      # shellcheck disable=SC2086 # a list of FILEs
      traced fsync:signal=TERM:when=1 $files
      cmp -s <(tail -c +45 "$output") in.raw || fail "$files: the output does not hold the input"
      [ ! -e WAV-HEADER-PLUS-next.raw.WAV ] || fail "$files: the FILE after the signal was run"
      if [ "$files" = in.raw ]; then
        expect 0 "$announced
done!" ""
      else
        expect 143 "$announced
done!" ""
      fi
    done
    ;;

  blocked)
    # A signal ends the run at once while standard output waits for a reader
    # that never reads: a FIFO held open, not read, until the program has
    # filled it (its written bytes come within a page of the FIFO's 64 KiB).
    cd "${BENCH_DIR:-/dev/shm}" 2>/dev/null && [ -w . ] || cd "$work"
    files=$(mktemp -d "$PWD/blocked-XXXXXX")
    trap '[ "$BASHPID" = $$ ] && rm -rf "$work" "$files"' EXIT
    for i in $(seq 5000); do printf 'RIFF' >"$files/$i.raw"; done
    for arguments in "--display" "--create --json"; do
      rm -f "$work/fifo"
      mkfifo "$work/fifo"
      exec 3<>"$work/fifo"
      # shellcheck disable=SC2086 # each case is a list of words
      (exec env -i PATH=/usr/bin:/bin "$program" $arguments "$files"/*.raw >"$work/fifo" 2>"$work/err") &
      pid=$!
      written=0
      for _ in $(seq 2000); do
        written=$(sed -n 's/^wchar: //p' "/proc/$pid/io" 2>/dev/null || echo gone)
        [ "$written" = gone ] || [ "$written" -ge 61440 ] && break
        sleep 0.005
      done
      [ "$written" != gone ] || fail "$arguments ended before its output filled the FIFO"
      [ "$written" -ge 61440 ] || fail "$arguments: only $written bytes written after 10 s"
      kill -TERM "$pid"
      for _ in $(seq 1000); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
      done
      if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        fail "$arguments still ran 10 s after SIGTERM, with its output waiting"
      fi
      status=0
      wait "$pid" || status=$?
      [ "$status" = $((128 + 15)) ] || fail "$arguments: status $status, not that of SIGTERM ($(cat "$work/err"))"
      exec 3<&-
    done
    # A FIFO at the output's name whose reader holds it and never reads:
    # the signal ends the wait for room, whether the copy waits or, in a
    # FIFO filled before the run, the header. The FIFO is left as it is.
    head -c 1000000 /dev/zero >"$work/in.raw"
    for filled in no yes; do
      rm -f "$work/held"
      mkfifo "$work/held"
      exec 3<>"$work/held"
      if [ $filled = yes ]; then
        dd if=/dev/zero of="$work/held" bs=4096 count=1000 oflag=nonblock status=none 2>/dev/null || true
      fi
      (exec env -i PATH=/usr/bin:/bin "$program" --create "$work/in.raw" -o "$work/held" >"$work/out" 2>"$work/err" 3<&-) &
      pid=$!
      asleep_in "$pid" 'do_sys_poll|(anon_)?pipe_write|pipe_wait_writable' || fail "a create into a held FIFO (filled: $filled) did not wait"
      kill -TERM "$pid"
      if ! timeout 10 tail --pid="$pid" -f /dev/null; then
        kill -KILL "$pid"
        fail "a create into a held FIFO (filled: $filled) still ran 10 s after SIGTERM"
      fi
      status=0
      wait "$pid" || status=$?
      exec 3<&-
      [ "$status" = $((128 + 15)) ] || fail "a create into a held FIFO (filled: $filled): status $status after SIGTERM"
      [ "$(cat "$work/err")" = "wavheader: cannot create '$work/held': cancelled; it was left as it is" ] ||
        fail "a create into a held FIFO (filled: $filled): <<$(cat "$work/err")>>"
      [ -p "$work/held" ] || fail "the FIFO at the output's name was replaced"
    done
    ;;

  no-display)
    # Over ssh, or with a display that is gone: one line, and status 1.
    cd "$work"
    run given.raw
    expect 1 "" "wavheader: cannot open the window: no display to open it on (DISPLAY is not set); --create, --display, --repair and --guess need none"
    number=4711
    while [ -e "/tmp/.X11-unix/X$number" ] || grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix; do
      number=$((number + 1))
    done
    status=0
    env -i PATH=/usr/bin:/bin HOME="$work" DISPLAY=":$number" "$program" >"$work/out" 2>"$work/err" || status=$?
    out=$(cat "$work/out") err=$(cat "$work/err")
    expect 1 "" "wavheader: cannot open the window: no display to open it on (cannot reach the X display ':$number'); --create, --display, --repair and --guess need none"
    # A Wayland session whose compositor is gone, with no X server either:
    # the toolkit would abort with its own lines.
    mkdir -m 700 "$work/runtime"
    status=0
    env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wayland-gone \
      "$program" >"$work/out" 2>"$work/err" || status=$?
    out=$(cat "$work/out") err=$(cat "$work/err")
    expect 1 "" "wavheader: cannot open the window: no display to open it on (cannot reach the Wayland display 'wayland-gone': $(reason 2); DISPLAY is not set); --create, --display, --repair and --guess need none"
    ;;

  no-toolkit)
    # The commands, the help, the version and a usage error load no Qt
    # library; the window, which does, shows that the check sees it.
    cd "$work"
    printf 'RIFF' >given.raw
    loaded() { env -i PATH=/usr/bin:/bin LD_DEBUG=libs "$program" "$@" 2>&1 >/dev/null | grep -o 'libQt6[A-Za-z]*' | sort -u || true; }
    for arguments in "--display given.raw" "--display --json given.raw" "--create given.raw" "--help" "--version" \
      "--bogus" "--create --bits 24 --rate 96000 given.raw" "--create --bits 12 given.raw" \
      "--repair given.raw" "--repair --json given.raw"; do
      # shellcheck disable=SC2086 # each case is a list of words
      libraries=$(loaded $arguments)
      [ -z "$libraries" ] || fail "wavheader $arguments loads $libraries"
    done
    grep -q libQt6Widgets <<<"$(loaded given.raw)" || fail "the window loads no Qt: the check above proves nothing"
    # Nor does it hold the standard streams: the locale that the first of
    # them builds costs a short run a fifth of its time.
    symbols=$(nm -C "$program")
    grep -q ' main$' <<<"$symbols" || fail "nm shows no main in $program: the check below proves nothing"
    ! grep -q 'std::locale::_S_initialize' <<<"$symbols" || fail "wavheader builds the standard streams' locale"
    ;;

  ignored)
    # A signal that the program inherited as ignored stays ignored, as under
    # nohup (SIGHUP) or in a script's background job (SIGINT): the create
    # runs on to its end. Its 256 MiB go into memory where the machine has
    # it, as no disk is needed for what this tests.
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then
      memory=$(mktemp -d /dev/shm/wavheader-test.XXXXXX)
      cd "$memory"
    else
      cd "$work"
    fi
    truncate -s 256M big.raw
    rm -f "$work/out" "$work/err"
    (exec env -i PATH=/usr/bin:/bin sh -c "trap '' HUP INT; exec \"\$0\" --create big.raw" "$program" \
      >"$work/out" 2>"$work/err") &
    pid=$!
    wait_for_announcement "$pid"
    kill -HUP "$pid" 2>/dev/null || true
    kill -INT "$pid" 2>/dev/null || true
    status=0
    wait "$pid" || status=$?
    [ "$status" = 0 ] || fail "status $status after the ignored SIGHUP and SIGINT (stderr: $(cat "$work/err"))"
    grep -qx "done!" "$work/out" || fail "no done! after the ignored signals"
    [ "$(stat -c %s WAV-HEADER-PLUS-big.raw.WAV)" = $(((256 << 20) + 44)) ] || fail "the output is not whole"
    ;;

  closed)
    # Started with descriptors closed, the program's own files take none of
    # their numbers: what it prints never lands in the output, and output
    # that has nowhere to go is still a failure.
    cd "$work"
    head -c 5000 /dev/urandom >a.raw
    status=0
    env -i PATH=/usr/bin:/bin "$program" --create a.raw <&- 2>&- >"$work/out" || status=$?
    [ "$status" = 0 ] || fail "a create with standard input and error closed: status $status"
    [ "$(head -c 4 WAV-HEADER-PLUS-a.raw.WAV)" = RIFF ] || fail "the output's header was written over"
    cmp -s <(tail -c +45 WAV-HEADER-PLUS-a.raw.WAV) a.raw || fail "the output does not hold the input"
    status=0
    env -i PATH=/usr/bin:/bin "$program" --display a.raw >&- 2>"$work/err" || status=$?
    [ "$status" = 1 ] || fail "a display with standard output closed: status $status, not 1"
    [ "$(cat "$work/err")" = "wavheader: cannot write standard output: $(reason 9)" ] || fail "standard error was <<$(cat "$work/err")>>"
    ;;

  window-program)
    # A lone copy of the installed command, in a folder without the
    # install's layout: after its own folder's ../libexec it looks where
    # the install puts the window's program (which the machine may hold).
    installed=$3 elsewhere=$4
    cd "$work"
    mkdir bin runtime
    chmod 700 runtime
    cp "$installed" bin/wavheader
    status=0
    env -i PATH=/usr/bin:/bin "$work/bin/wavheader" >"$work/out" 2>"$work/err" || status=$?
    own="wavheader: cannot open the window: '$work/bin/../libexec/wavheader/wavheader-window': $(reason 2); '/"
    if [ "$status" != 1 ] || [ "${own}" != "$(head -c ${#own} "$work/err")" ]; then
      grep -q "^wavheader: cannot open the window: no display" "$work/err" || fail "status $status, standard error <<$(cat "$work/err")>>"
    fi
    # One whose next place holds the window's program (the build's) opens
    # the window there, and its process shows only what the user typed.
    cp "$elsewhere" bin/wavheader
    printf 'RIFF' >given.raw
    (exec env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
      "$work/bin/wavheader" given.raw >"$work/out" 2>"$work/err") &
    pid=$!
    window=
    for _ in $(seq 400); do
      window=$(readlink "/proc/$pid/exe" 2>/dev/null) || break
      [ "$(basename "$window")" = wavheader-window ] && break
      sleep 0.025
    done
    [ "$(basename "$window")" = wavheader-window ] || fail "the lone copy became <<$window>> ($(cat "$work/err"))"
    arguments=$(tr '\0' ' ' <"/proc/$pid/cmdline")
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$arguments" = "wavheader given.raw " ] || fail "the window's process shows <<$arguments>>"
    [ "$status" = $((128 + 15)) ] || fail "status $status after SIGTERM ($(cat "$work/err"))"
    ;;

  *)
    fail "unknown mode $mode"
    ;;
esac
echo "ok"
