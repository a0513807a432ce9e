#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs the built program's repair on real WAV files and on damaged copies.

    bench/repair_survey.py PROGRAM [FILE | FOLDER]...

Every WAVE file given, or found below a folder, and the files that this
machine's own writers make (sox, ffmpeg, Python's wave, espeak-ng, where
installed), is repaired as it is: an intact file must not change. Each one
whose layout this script reads for itself (RIFF or RF64, a fmt chunk, a data
chunk inside the file) is then damaged six ways, as real failures leave
files, and repaired; the result must be the intact file (where both sizes
are lost, with a pad byte that ends the file taken as sound), or for a cut
copy its whole frames with sizes to match. The figures it prints: how many
intact files changed, and how many damaged copies came back right, were
made worse (anything else that was written) or were refused.

Each such file then loses its header as real failures lose it: zeros over
its 44-byte header (where it has that layout), over its RIFF and WAVE ids,
over its fmt chunk's fields, over its data id. Each copy is repaired with
--like the intact file and, where its fmt is the 16 bytes of PCM, with
--channels, --rate and --bits; it must come back byte for byte (with a
44-byte header lost, its sizes as a loss of both makes them). A copy
whose fmt is zeros, repaired with neither, must be refused and left as it
is: no player can read a format of 0 channels.
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

PLACEHOLDER_DAMAGES = ("sizes 0 and 0", "sizes FFFFFFFF", "header before any sample", "writer never finished")


def layout(data):
    """Where the sizes stand, read by this script alone; None if unreadable."""
    if len(data) < 12 or data[8:12] != b"WAVE" or data[0:4] not in (b"RIFF", b"RF64"):
        return None
    rf64 = data[0:4] == b"RF64"
    at, fmt, ds64 = 12, None, None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if cid == b"ds64" and rf64 and at + 36 <= len(data):
            ds64 = at
            riff64, data64 = struct.unpack_from("<QQ", data, at + 8)
        if cid == b"fmt " and fmt is None and at + 24 <= len(data):
            fmt_at, fmt_size = at, size
            fmt = list(struct.unpack_from("<HHIIHH", data, at + 8))
            if fmt[0] == 0xFFFE and size >= 40 and at + 36 <= len(data):
                fmt[0] = struct.unpack_from("<H", data, at + 32)[0]  # the GUID's first bytes
        if cid == b"data":
            if fmt is None or (rf64 and ds64 is None):
                return None
            length = data64 if rf64 and size == 0xFFFFFFFF else size
            if at + 8 + length > len(data):
                return None
            frames = fmt[0] in (1, 3, 6, 7) and fmt[4] > 0  # PCM, float, A-law, mu-law
            return {"rf64": rf64, "data": at, "size": length, "block": fmt[4] if frames else 1,
                    "fmt": fmt_at, "fmt_size": fmt_size, "fields": fmt,
                    "riff_field": ds64 + 8 if rf64 else 4, "data_field": ds64 + 16 if rf64 else at + 4,
                    "width": 8 if rf64 else 4}
        at += 8 + size + (size & 1)
    return None


def put(data, at, value, width):
    data[at:at + width] = value.to_bytes(width, "little")


def repair(program, path, work, content, options=()):
    """Repairs a copy; gives back its bytes and whether the program refused."""
    copy = os.path.join(work, "copy.wav")
    with open(copy, "wb") as out:
        out.write(content)
    run = subprocess.run([program, "--repair", *options, "--", copy], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, check=False)
    with open(copy, "rb") as back:
        return back.read(), run.returncode != 0


def both_sizes_lost(intact, where):
    """What the repair makes of the file with both sizes lost."""
    # Odd data whose pad byte ends the file: with both sizes lost nothing
    # shows that zero to be the pad, not the last sample of a recording cut
    # off, and it is kept as sound.
    start = where["data"] + 8
    if where["size"] % 2 and start + where["size"] + 1 == len(intact):
        padded = bytearray(intact)
        put(padded, where["data_field"], where["size"] + 1, where["width"])
        put(padded, where["riff_field"], len(intact) - 8, where["width"])
        return bytes(padded)
    return intact


def damaged_copies(intact, where, rng):
    """(what, damaged bytes, expected bytes, options) for each damage."""
    start = where["data"] + 8
    riff_field, data_field, width = where["riff_field"], where["data_field"], where["width"]

    def sizes(riff, data):
        copy = bytearray(intact)
        put(copy, riff_field, riff, width)
        put(copy, data_field, data, width)
        return bytes(copy)

    lost = both_sizes_lost(intact, where)
    copies = [(PLACEHOLDER_DAMAGES[0], sizes(0, 0), lost, ()),
              (PLACEHOLDER_DAMAGES[1], sizes(0xFFFFFFFF, 0xFFFFFFFF), lost, ()),
              (PLACEHOLDER_DAMAGES[2], sizes(where["data"], 0), lost, ()),
              (PLACEHOLDER_DAMAGES[3], sizes(0x7FFFF024, 0x7FFFF000), lost, ())]
    if where["size"] > 2:
        cut = start + rng.randrange(1, where["size"])
        shortened = bytes(intact[:cut])
        whole = (cut - start) // where["block"] * where["block"]  # a cut file has no pad byte
        pad = 1 if whole % 2 and start + whole < cut else 0
        expected = bytearray(shortened)
        put(expected, data_field, whole, width)
        put(expected, riff_field, start + whole + pad - 8, width)
        copies.append(("cut in the data", shortened, bytes(expected), ()))
    end = start + where["size"]
    if where["size"] % 2 == 0 and end == len(intact):
        # Whole frames, and more than the 7 stray bytes that end a file.
        count = max(4, -(-8 // where["block"]))
        frames = bytes(rng.randrange(256) for _ in range(count * where["block"]))
        longer = bytearray(intact + frames)
        put(longer, data_field, where["size"] + len(frames), width)
        put(longer, riff_field, end + len(frames) - 8, width)
        copies.append(("frames appended", intact + frames, intact + frames, ()))
        copies.append(("frames appended, --to-end", intact + frames, bytes(longer), ("--to-end",)))
    return copies


def zeroed(data, spans):
    copy = bytearray(data)
    for at, count in spans:
        copy[at:at + count] = bytes(count)
    return bytes(copy)


def lost_headers(path, intact, where):
    """(what, damaged bytes, expected bytes, options) for each header lost."""
    fmt, fmt_size = where["fmt"], where["fmt_size"]
    canonical = fmt == 12 and fmt_size == 16 and where["data"] == 36
    code, channels, rate, byte_rate, block, bits = where["fields"]
    # The options give the 16 bytes of PCM, whose block align and byte rate
    # follow from the other three.
    given = []
    if (fmt_size == 16 and code == 1 and bits in (8, 16, 24, 32) and block == channels * bits // 8
            and byte_rate == rate * block):
        given = ["--channels", str(channels), "--rate", str(rate), "--bits", str(bits)]
    # The sizes in a 44-byte header of zeros are lost with it.
    losses = [("zeros over the 44-byte header", zeroed(intact, [(0, 44)]), both_sizes_lost(intact, where), canonical),
              ("zeros over the RIFF and WAVE ids", zeroed(intact, [(0, 4), (8, 4)]), intact, True),
              ("zeros over the fmt's fields", zeroed(intact, [(fmt + 8, fmt_size)]), intact, True),
              ("zeros over the data id", zeroed(intact, [(where["data"], 4)]), intact, True)]
    for what, damaged, expected, applies in losses:
        if not applies or damaged == intact:
            continue
        yield what + ", --like", damaged, expected, ("--like", path)
        if given:
            yield what + ", the format given", damaged, expected, tuple(given)


def own_writers(folder):
    """The files that this machine's writers make, where they are installed."""
    commands = [
        "sox -n -r 8000 -c 1 -b 8 sox8.wav synth 0.020875 sine 440",
        "sox -n -r 48000 -c 2 -b 24 sox24.wav synth 0.5 sine 440",
        "sox -n -r 44100 -c 2 -b 16 sox16.wav synth 0.5 sine 440",
        "sox -n -r 44100 -c 1 -e floating-point -b 32 soxfloat.wav synth 0.5 sine 440",
        "ffmpeg -nostdin -loglevel error -f lavfi -i sine=d=0.5 -ac 2 ffmpeg.wav",
        "ffmpeg -nostdin -loglevel error -f lavfi -i sine=d=0.5 -rf64 always ffmpeg-rf64.wav",
        "ffmpeg -nostdin -loglevel error -f lavfi -i sine=d=0.5 -write_bext 1 ffmpeg-bext.wav",
        "ffmpeg -nostdin -loglevel error -f lavfi -i sine=d=0.5 -c:a pcm_u8 ffmpeg-u8.wav",
        "ffmpeg -nostdin -loglevel error -f lavfi -i sine=d=0.5 -c:a adpcm_ima_wav ffmpeg-ima.wav",
        "/usr/bin/python3 -c \"import wave; w = wave.open('python.wav', 'wb'); w.setnchannels(2); "
        "w.setsampwidth(2); w.setframerate(22050); w.writeframes(bytes(range(256)) * 400); w.close()\"",
        "espeak-ng --stdout 'a header in front of any file' > espeak.wav",
    ]
    for command in commands:
        subprocess.run(command, shell=True, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=False)
    return sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".wav"))


def given_files(arguments):
    for argument in arguments:
        if os.path.isdir(argument):
            for root, _, names in os.walk(argument):
                yield from (os.path.join(root, n) for n in sorted(names) if n.lower().endswith((".wav", ".wave")))
        elif os.path.isfile(argument):
            yield argument


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    rng = random.Random(20)
    work = tempfile.mkdtemp(prefix="repair-survey-")
    try:
        made = os.path.join(work, "made")
        os.mkdir(made)
        files = list(given_files(sys.argv[2:])) + own_writers(made)
        intact_changed, damaged = [], {"right": 0, "worse": 0, "refused": 0}
        lost = {"right": 0, "worse": 0, "refused": 0}
        zero_format = {"refused": 0, "not refused": 0}
        read = 0
        for path in files:
            with open(path, "rb") as source:
                intact = source.read()
            if intact[8:12] != b"WAVE":
                continue
            read += 1
            repaired, _ = repair(program, path, work, intact)
            if repaired != intact:
                intact_changed.append(path)
            where = layout(intact)
            if where is None or repaired != intact:
                continue
            for counts, copies in ((damaged, damaged_copies(intact, where, rng)),
                                   (lost, lost_headers(path, intact, where))):
                for what, copy, expected, options in copies:
                    result, refused = repair(program, path, work, copy, options)
                    if result == expected:
                        counts["right"] += 1
                    elif refused and result == copy:
                        counts["refused"] += 1
                        print(f"  refused: {path}: {what}")
                    else:
                        counts["worse"] += 1
                        print(f"  not right: {path}: {what}")
            no_format = zeroed(intact, [(where["fmt"] + 8, where["fmt_size"])])
            result, refused = repair(program, path, work, no_format)
            zero_format["refused" if refused and result == no_format else "not refused"] += 1
            if not refused or result != no_format:
                print(f"  a format of zeros not refused: {path}")
        total = sum(damaged.values())
        print(f"WAVE files: {read}; intact files that changed: {len(intact_changed)}")
        for path in intact_changed:
            print(f"  changed: {path}")
        print(f"damaged copies: {total}; repaired right: {damaged['right']}; not right: {damaged['worse']}; "
              f"refused: {damaged['refused']}")
        print(f"lost headers: {sum(lost.values())}; back byte for byte: {lost['right']}; not right: "
              f"{lost['worse']}; refused: {lost['refused']}")
        print(f"formats of zeros without one given: {sum(zero_format.values())}; refused and left as they were: "
              f"{zero_format['refused']}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
