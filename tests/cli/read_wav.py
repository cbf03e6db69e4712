#!/usr/bin/env python3
"""read_wav.py FILE FRAMES CHANNELS: reads a WAV file as other programs do, with warnings
treated as errors: with soundfile (libsndfile), and with the standard library's wave module
where it reads the format (plain PCM). Exits 1 when a reader fails, warns, or finds other
than FRAMES frames of CHANNELS channels."""
import sys
import warnings
import wave

import soundfile

warnings.simplefilter("error")
path, frames, channels = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
failed = False

data, _ = soundfile.read(path, always_2d=True)
if data.shape != (frames, channels):
    print(f"soundfile: {path}: {data.shape}, not ({frames}, {channels})")
    failed = True
with open(path, "rb") as f:
    header = f.read(200)
fmt = header.find(b"fmt ")
tag = int.from_bytes(header[fmt + 8:fmt + 10], "little")
if tag == 1:  # the wave module reads plain PCM only
    with wave.open(path) as w:
        got = (w.getnframes(), w.getnchannels())
        w.readframes(w.getnframes())
    if got != (frames, channels):
        print(f"wave: {path}: {got}, not ({frames}, {channels})")
        failed = True
sys.exit(1 if failed else 0)
