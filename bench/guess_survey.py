#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs the built program's --guess on raw sound cut from real recordings.

    bench/guess_survey.py PROGRAM [FILE | FOLDER]...

The raw files come from the WAVE files given or found below the folders
(those that Debian's packages ship: sound-icons, alsa-utils, scipy's test
data), from what this machine's producers write (sox, ffmpeg, espeak-ng
speaking text) and from real material decoded (the Ogg Vorbis sounds of
sound-theme-freedesktop, decoded by ffmpeg and oggdec), each cut out of its
WAVE file as raw bytes and, through ffmpeg, rewritten at every width and
channel count that a guess may give, and in big-endian and float. Each is
guessed and compared with what it is. From each, too, come the raw sounds
that once fooled the guess: stereo of which one channel is silent (at each
width, either channel), 16-bit sound of 8-bit resolution with a dither of
-1 to 1, the sound beside a burst of white noise, and each sample twice
(which reads as well as two equal channels: either count is right). Then
the containers and compressed
files themselves (the Ogg sounds, FLAC, MP3 with and without an ID3 tag,
MP4, AIFF, WAV, RF64, ZIP, gzip and xz of raw sound) are guessed: none may
be called PCM.

It prints the share of right guesses of the channels and the width (and
of the byte order and float, where those are the answer), the wrong ones
(and those of them at a confidence over 0.5) and the unsure ones, the
share that counts an unsure guess as half right, the same apart for raw
files under 8 KiB and for silence, and how many of the containers were
called PCM. 16-bit stereo with a silent first channel is the very bytes of
16-bit sound widened to 32 bits: one channel of 32 bits counts as right
there at a confidence of 0.5 or less.
"""

import glob
import gzip
import json
import lzma
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
from concurrent.futures import ThreadPoolExecutor

SMALL = 8192
# What ffmpeg writes for each layout a guess may give, and the answer.
RAW_FORMATS = [("u8", 8, "pcm"), ("s16le", 16, "pcm"), ("s24le", 24, "pcm"), ("s32le", 32, "pcm"),
               ("s16be", 16, "big-endian"), ("s24be", 24, "big-endian"), ("s32be", 32, "big-endian"),
               ("f32le", 32, "float"), ("f32be", 32, "float")]
FREEDESKTOP = "/usr/share/sounds/freedesktop/stereo"


def quiet(command, **options):
    return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
                          **options).returncode == 0


def wave_data(data):
    """(answer, channels, bits, sound) of a WAVE file whose layout a guess
    may give, read here alone; None for any other."""
    if len(data) < 12 or data[8:12] != b"WAVE" or data[0:4] not in (b"RIFF", b"RIFX"):
        return None
    big = data[0:4] == b"RIFX"
    unpack = ">" if big else "<"
    at, fmt = 12, None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack_from(unpack + "I", data, at + 4)[0]
        if cid == b"fmt " and at + 24 <= len(data):
            code, channels, _, _, _, bits = struct.unpack_from(unpack + "HHIIHH", data, at + 8)
            if code == 0xFFFE and size >= 40:
                code = struct.unpack_from(unpack + "H", data, at + 32)[0]
            fmt = code, channels, bits
        if cid == b"data" and fmt is not None:
            code, channels, bits = fmt
            sound = data[at + 8:at + 8 + size]
            if channels not in (1, 2):
                return None
            if code == 1 and bits in (8, 16, 24, 32) and not (big and bits == 8):
                return ("big-endian" if big else "pcm"), channels, bits, sound
            if code == 3 and bits == 32:
                return "float", channels, bits, sound
            return None
        at += 8 + size + (size & 1)
    return None


def packaged_waves(arguments):
    for argument in arguments:
        if os.path.isdir(argument):
            for root, _, names in os.walk(argument):
                yield from (os.path.join(root, n) for n in sorted(names) if n.lower().endswith(".wav"))
        elif os.path.isfile(argument):
            yield argument


def produced_waves(folder):
    """WAVE files that this machine's producers write."""
    texts = ["A header in front of any file makes it a sound file.",
             "The quick brown fox jumps over the lazy dog, twice, and then sleeps.",
             "Raw captures of a few hours pass the limit of the signed header."]
    commands = []
    for i, text in enumerate(texts):
        for voice in ("en", "de", "fr"):
            commands.append(["espeak-ng", "-v", voice, "-w", f"espeak-{voice}-{i}.wav", text])
    commands += [
        ["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "sox-pluck.wav", "synth", "2", "pluck", "C3", "pluck",
         "E3", "fade", "0", "2", "1.5"],
        ["sox", "-n", "-r", "48000", "-c", "1", "-b", "24", "sox-chord.wav", "synth", "1.5", "sine", "220", "sine",
         "330", "remix", "-"],
        ["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", "sox-pink.wav", "synth", "1", "pinknoise", "vol", "0.3"],
        ["ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=f=440:d=1.5,aecho=0.8:0.7:40:0.5", "-ac", "2",
         "ffmpeg-echo.wav"],
    ]
    for command in commands:
        quiet(command, cwd=folder)
    return sorted(glob.glob(os.path.join(folder, "*.wav")))


def decoded_waves(folder):
    """Real material decoded: the freedesktop sounds, by ffmpeg and oggdec,
    and every third one again through lame's MP3 and back."""
    made = []
    for i, source in enumerate(sorted(glob.glob(os.path.join(FREEDESKTOP, "*.oga")))):
        name = os.path.splitext(os.path.basename(source))[0]
        if i % 2 == 0 and shutil.which("oggdec"):
            target = os.path.join(folder, f"oggdec-{name}.wav")
            ok = quiet(["oggdec", "-Q", "-o", target, source])
        else:
            target = os.path.join(folder, f"ffmpeg-{name}.wav")
            ok = quiet(["ffmpeg", "-nostdin", "-y", "-i", source, target])
        if not ok:
            continue
        made.append(target)
        mp3, back = os.path.join(folder, f"{name}.mp3"), os.path.join(folder, f"lame-{name}.wav")
        if i % 3 == 0 and quiet(["lame", "--quiet", target, mp3]) and quiet(["lame", "--quiet", "--decode", mp3, back]):
            made.append(back)
    return made


def raw_variants(wave_path, folder, index):
    """(path, answer, channels, bits) of raw files cut from one WAVE file: its
    own sound as it lies in the file, then ffmpeg's rewriting of it in every
    layout, in 1 and 2 channels."""
    with open(wave_path, "rb") as source:
        found = wave_data(source.read())
    if found is None:
        return []
    answer, channels, bits, sound = found
    own = os.path.join(folder, f"{index}-own.raw")
    with open(own, "wb") as out:
        out.write(sound)
    variants = [(own, answer, channels, bits)]
    for channels_out in (1, 2):
        for fmt, bits_out, answer_out in RAW_FORMATS:
            target = os.path.join(folder, f"{index}-{fmt}-{channels_out}.raw")
            variants.append((target, answer_out, channels_out, bits_out))
    # One ffmpeg writes every layout.
    command = ["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", wave_path]
    for target, _, channels_out, _ in variants[1:]:
        command += ["-ac", str(channels_out), "-f", os.path.basename(target).split("-")[1], target]
    quiet(command)
    return [variant for variant in variants if os.path.exists(variant[0])]


def hard_variants(wave_path, folder, index):
    """(path, accepted, kind) of raw files made from one WAVE file that once
    fooled the guess; accepted is a list of (answer, channels, bits, most
    confidence) of which any is right."""
    made = []
    mono = os.path.join(folder, f"{index}-hard-mono.raw")
    coarse = os.path.join(folder, f"{index}-hard-coarse.raw")
    # The first 4 seconds, as the samples are made one by one here.
    command = ["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-t", "4", "-i", wave_path, "-ac", "1", "-f", "s16le",
               mono,
               "-ac", "1", "-f", "s8", coarse]
    for fmt, bits in (("u8", 8), ("s16le", 16), ("s24le", 24), ("s32le", 32)):
        for silent in (0, 1):
            target = os.path.join(folder, f"{index}-silent{silent}-{fmt}.raw")
            command += ["-af", f"aformat=channel_layouts=mono,pan=stereo|c{1 - silent}=c0", "-f", fmt, target]
            accepted = [("pcm", 2, bits, 1.0)]
            if bits == 16 and silent == 0:
                accepted.append(("pcm", 1, 32, 0.5))
            made.append((target, accepted, f"one channel silent, {bits} bits"))
    if not quiet(command) or not os.path.exists(mono) or not os.path.exists(coarse):
        return []
    with open(mono, "rb") as source:
        sound = source.read()
    samples = list(struct.unpack(f"<{len(sound) // 2}h", sound[:len(sound) // 2 * 2]))
    with open(coarse, "rb") as source:
        coarse_bytes = source.read()
    draw = random.Random(index)
    dithered = [max(-32768, min(32767, struct.unpack("b", bytes([b]))[0] * 256 + draw.randint(-1, 1)))
                for b in coarse_bytes]
    target = os.path.join(folder, f"{index}-dithered.raw")
    with open(target, "wb") as out:
        out.write(struct.pack(f"<{len(dithered)}h", *dithered))
    made.append((target, [("pcm", 1, 16, 1.0)], "8-bit resolution with a dither, 16 bits"))
    third = len(samples) // 3
    burst = [0] * len(samples)
    for i in range(third, 2 * third):
        burst[i] = draw.randint(-16384, 16383)
    for noise_first in (False, True):
        target = os.path.join(folder, f"{index}-unlike{int(noise_first)}.raw")
        frames = [value for pair in zip(burst, samples) for value in (pair if noise_first else pair[::-1])]
        with open(target, "wb") as out:
            out.write(struct.pack(f"<{len(frames)}h", *frames))
        made.append((target, [("pcm", 2, 16, 1.0)], "beside a burst of noise, 16 bits"))
    target = os.path.join(folder, f"{index}-pairs.raw")
    with open(target, "wb") as out:
        out.write(struct.pack(f"<{2 * len(samples)}h", *(value for value in samples for _ in range(2))))
    made.append((target, [("pcm", 1, 16, 0.5), ("pcm", 2, 16, 0.5)], "each sample twice, 16 bits"))
    os.remove(mono)
    os.remove(coarse)
    return [entry for entry in made if os.path.exists(entry[0])]


def containers(folder, raw_sample, waves):
    """Files that hold sound in a container or compressed, and a raw file's
    archives."""
    made = sorted(glob.glob(os.path.join(FREEDESKTOP, "*.oga")))
    for i, wave in enumerate(waves[:12]):
        base = os.path.join(folder, f"c{i}")
        commands = [
            ["flac", "-s", "-f", "-o", base + ".flac", wave],
            ["lame", "--quiet", wave, base + ".mp3"],
            ["ffmpeg", "-nostdin", "-y", "-i", wave, "-id3v2_version", "0", "-write_xing", "0", base + "-bare.mp3"],
            ["ffmpeg", "-nostdin", "-y", "-i", wave, "-c:a", "aac", base + ".m4a"],
            ["ffmpeg", "-nostdin", "-y", "-i", wave, "-c:a", "libopus", base + ".opus"],
            ["ffmpeg", "-nostdin", "-y", "-i", wave, "-c:a", "mp2", base + ".mp2"],
            ["ffmpeg", "-nostdin", "-y", "-i", wave, "-rf64", "always", base + "-rf64.wav"],
            ["sox", wave, base + ".aiff"],
        ]
        for command in commands:
            if quiet(command):
                made.append(command[-1])
        made.append(wave)
    with open(raw_sample, "rb") as source:
        raw = source.read()
    with zipfile.ZipFile(os.path.join(folder, "raw.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("take.raw", raw)
    with gzip.open(os.path.join(folder, "raw.gz"), "wb") as out:
        out.write(raw)
    with lzma.open(os.path.join(folder, "raw.xz"), "wb") as out:
        out.write(raw)
    made += [os.path.join(folder, n) for n in ("raw.zip", "raw.gz", "raw.xz")]
    return [path for path in made if os.path.getsize(path) > 0]


def guess(program, paths):
    """The program's JSON object for each path, in order."""
    objects = []
    for start in range(0, len(paths), 200):
        run = subprocess.run([program, "--guess", "--json", "--", *paths[start:start + 200]],
                             capture_output=True, check=False)
        objects += [json.loads(line) for line in run.stdout.splitlines()]
    return objects


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="guess-survey-")
    try:
        produced, decoded, raw = (os.path.join(work, n) for n in ("produced", "decoded", "raw"))
        for folder in (produced, decoded, raw):
            os.mkdir(folder)
        waves = list(packaged_waves(sys.argv[2:])) + produced_waves(produced) + decoded_waves(decoded)
        cases = []
        with ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
            made = pool.map(lambda pair: raw_variants(pair[1], raw, pair[0]), enumerate(waves))
            for wave, variants in zip(waves, made):
                cases += [(path, [(answer, channels, bits, 1.0)], f"{answer} {channels}x{bits}", wave)
                          for path, answer, channels, bits in variants]
            made = pool.map(lambda pair: hard_variants(pair[1], raw, pair[0]), enumerate(waves))
            for wave, variants in zip(waves, made):
                cases += [(path, accepted, kind, wave) for path, accepted, kind in variants]
        results = guess(program, [case[0] for case in cases])
        counts = {"right": 0, "wrong": 0, "unsure": 0, "sure and wrong": 0}
        apart = {"right": 0, "wrong": 0, "unsure": 0, "silent": 0}
        by_answer = {}
        for (path, accepted, name, wave), result in zip(cases, results):
            size = os.path.getsize(path)
            with open(path, "rb") as source:
                silent = len(set(source.read())) <= 1
            if result.get("pcm") is True:
                got = "pcm"
            elif result.get("format") == "big-endian PCM":
                got = "big-endian"
            elif str(result.get("format", "")).startswith("32-bit float"):
                got = "float"
            else:
                got = "unsure"
            right = any(got == answer and result.get("channels") == channels and result.get("bits") == bits and
                        result.get("confidence", 0) <= most for answer, channels, bits, most in accepted)
            if size < SMALL or silent:
                what = "silent" if silent else "right" if right else "unsure" if got == "unsure" else "wrong"
                apart[what] += 1
                if what == "wrong":
                    print(f"  wrong (under 8 KiB): {os.path.basename(path)} ({name}) from {wave}: {result}")
                continue
            kind = by_answer.setdefault(name, {"right": 0, "wrong": 0, "unsure": 0})
            if right:
                counts["right"] += 1
                kind["right"] += 1
            elif got == "unsure":
                counts["unsure"] += 1
                kind["unsure"] += 1
                print(f"  unsure: {os.path.basename(path)} from {wave}: {result.get('unsure')}")
            else:
                counts["wrong"] += 1
                kind["wrong"] += 1
                if result.get("confidence", 0) > 0.5:
                    counts["sure and wrong"] += 1
                print(f"  wrong: {os.path.basename(path)} ({name}) from {wave}: {result}")
        for name in sorted(by_answer):
            kind = by_answer[name]
            print(f"  {name}: right {kind['right']}, wrong {kind['wrong']}, unsure {kind['unsure']}")
        judged = counts["right"] + counts["wrong"] + counts["unsure"]
        print(f"source WAVE files: {len(waves)}; raw files: {len(cases)}; of 8 KiB or more, not silent: {judged}")
        print(f"right: {counts['right']}; wrong: {counts['wrong']} (at a confidence over 0.5: "
              f"{counts['sure and wrong']}); unsure: {counts['unsure']}; "
              f"share right: {100 * counts['right'] / max(judged, 1):.1f} %")
        print(f"share right, an unsure guess as half: "
              f"{100 * (counts['right'] + counts['unsure'] / 2) / max(judged, 1):.1f} %")
        print(f"apart, under 8 KiB: right: {apart['right']}; wrong: {apart['wrong']}; unsure: {apart['unsure']}; "
              f"silent: {apart['silent']}")

        sample = next((case[0] for case in cases if case[1][0][0] == "pcm" and os.path.getsize(case[0]) > SMALL), None)
        packed = containers(work, sample, [w for w in waves if os.path.getsize(w) > SMALL]) if sample else []
        called = {"PCM": 0, "unsure": 0}
        for path, result in zip(packed, guess(program, packed)):
            if result.get("pcm") is not False:
                called["PCM" if result.get("pcm") else "unsure"] += 1
                print(f"  not named: {path}: {result}")
        print(f"container and compressed files: {len(packed)}; called PCM: {called['PCM']}; "
              f"unsure: {called['unsure']}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
