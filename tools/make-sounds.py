#!/usr/bin/env python3
"""Makes the program's three sound signals as small mono MP3 files.

    woosh.mp3  sent:              a swoosh of noise whose band sweeps up and back down
    pop.mp3    received:          a short, bright pop
    nono.mp3   nothing received:  a low double "no-no" tone

Each sound is written as a 16-bit mono WAV with the standard library and then encoded with `lame`.
The noise comes from a fixed seed, so running the script again gives the same sounds.

Usage: tools/make-sounds.py [output folder]   (default: dist/data next to this script's folder)
"""

import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 22050


def envelope(i, n, attack, release):
    """Linear fade in over `attack` samples and out over the last `release` samples."""
    gain = 1.0
    if attack and i < attack:
        gain = i / attack
    if release and i > n - release:
        gain = min(gain, (n - i) / release)
    return gain


def woosh():
    """Noise through a resonant band-pass whose centre sweeps 300 Hz -> 3 kHz -> 800 Hz."""
    rng = random.Random(62)
    n = int(0.6 * RATE)
    out = []
    low = band = 0.0
    q = 0.35
    for i in range(n):
        t = i / n
        centre = 300 + 2700 * math.sin(math.pi * min(t / 0.7, 1.0) / 2) if t < 0.7 else 3000 - 2200 * (t - 0.7) / 0.3
        f = 2 * math.sin(math.pi * centre / RATE)
        x = rng.uniform(-1.0, 1.0)
        # State-variable filter, band-pass output.
        low += f * band
        high = x - low - q * band
        band += f * high
        loud = math.sin(math.pi * t) ** 1.5
        out.append(0.9 * band * loud)
    return out


def pop():
    """A quick downward chirp with a click of attack and a fast decay."""
    n = int(0.12 * RATE)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        freq = 380 + 900 * math.exp(-t * 60)
        phase += 2 * math.pi * freq / RATE
        out.append(0.9 * math.sin(phase) * math.exp(-t * 35) * envelope(i, n, 20, 60))
    return out


def nono():
    """Two low tones with a short gap, the second a little lower."""
    out = []
    for freq, length in ((220.0, 0.22), (185.0, 0.30)):
        n = int(length * RATE)
        for i in range(n):
            t = i / RATE
            # A square-ish tone (fundamental plus odd harmonics) sounds like a buzzer.
            s = sum(math.sin(2 * math.pi * freq * k * t) / k for k in (1, 3, 5))
            out.append(0.5 * s * envelope(i, n, int(0.01 * RATE), int(0.04 * RATE)))
        out.extend([0.0] * int(0.08 * RATE))
    return out


def normalise(samples, peak=0.8):
    top = max(abs(s) for s in samples) or 1.0
    return [s * peak / top for s in samples]


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, os.pardir, "dist", "data")
    os.makedirs(target, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, make in (("woosh", woosh), ("pop", pop), ("nono", nono)):
            wav = os.path.join(tmp, name + ".wav")
            write_wav(wav, normalise(make()))
            mp3 = os.path.join(target, name + ".mp3")
            subprocess.run(["lame", "--quiet", "-m", "m", "-b", "48", "--resample", "22.05", wav, mp3], check=True)
            print(os.path.normpath(mp3), os.path.getsize(mp3), "bytes")


if __name__ == "__main__":
    main()
