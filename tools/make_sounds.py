#!/usr/bin/env python3
"""Synthesises the game's sounds: short one-shots for the game's events and a quiet
background loop. Pure python3 (math, random, wave), seeded, so every machine writes the same
bytes:

    python3 tools/make_sounds.py            # writes content/sounds/*.wav
    python3 tools/make_sounds.py OUT_DIR    # writes them into OUT_DIR instead

Every file is mono, 8-bit mu-law (G.711, WAV format 7: half the size of 16-bit PCM, its
quantisation noise following the signal's level), its peak at 0.9 of full scale: the engine's sound table sets
how loud each one plays. The one-shots are 16000 Hz (nothing in them above 7.2 kHz); the
background loop, which holds nothing above 700 Hz, is 8000 Hz and repeats without a seam
(every partial completes whole cycles in the loop's length). The rates keep the files small:
they travel with the web game.
"""
import math
import os
import random
import struct
import sys

RATE = 16000
LOOP_RATE = 8000
NYQUIST_GUARD = 0.45 * RATE  # partials above this would fold back as noise
PEAK = 0.9
TAU = 2 * math.pi


def env_decay(t, attack, decay):
    """A fast linear attack, then an exponential decay with time constant `decay`."""
    if t < attack:
        return t / attack
    return math.exp(-(t - attack) / decay)


def fade_out(samples, rate, seconds):
    """Fades the last `seconds` to zero, so no sound ends on a click."""
    n = min(len(samples), int(seconds * rate))
    for i in range(n):
        samples[len(samples) - 1 - i] *= i / n
    return samples


class Noise:
    """White noise through a one-pole low-pass: `cutoff` in Hz."""

    def __init__(self, rng, cutoff, rate=RATE):
        self.rng = rng
        self.a = math.exp(-TAU * cutoff / rate)
        self.y = 0.0

    def next(self):
        self.y = self.a * self.y + (1 - self.a) * self.rng.uniform(-1, 1)
        return self.y


def tone(t, freq, partials=((1, 1.0),)):
    """A sum of harmonics (multiple, weight) of `freq` at time t."""
    return sum(w * math.sin(TAU * freq * m * t) for m, w in partials if freq * m < NYQUIST_GUARD)


def dig_hit(rng):
    # A shovel biting into dirt: a thump whose pitch drops, under a short crunch of noise.
    n = int(0.18 * RATE)
    crunch = Noise(rng, 1800)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        freq = 55 + 90 * math.exp(-t / 0.03)
        phase += TAU * freq / RATE
        thump = math.sin(phase) * env_decay(t, 0.002, 0.05)
        grit = crunch.next() * 3.0 * env_decay(t, 0.001, 0.025)
        out.append(thump + grit)
    return fade_out(out, RATE, 0.02)


def stone_landed(rng):
    # A small stone dropping onto the pile on the back: a dry wooden "tock".
    n = int(0.12 * RATE)
    click = Noise(rng, 4000)
    out = []
    for i in range(n):
        t = i / RATE
        body = tone(t, 620 - 900 * t, ((1, 1.0), (2.3, 0.4))) * env_decay(t, 0.001, 0.025)
        out.append(body + click.next() * 1.5 * env_decay(t, 0.0005, 0.006))
    return fade_out(out, RATE, 0.015)


def bell(t, freq, decay):
    """A small bell: a few inharmonic partials, the high ones dying first."""
    partials = ((1.0, 1.0, 1.0), (2.0, 0.5, 0.6), (2.76, 0.3, 0.4), (5.4, 0.12, 0.25))
    return sum(w * math.sin(TAU * freq * m * t) * math.exp(-t / (decay * d))
               for m, w, d in partials if freq * m < NYQUIST_GUARD)


def sale(rng):
    # The till rings: three bright notes up a major triad, then a shimmer of coins.
    n = int(0.65 * RATE)
    notes = ((0.0, 1046.5), (0.07, 1318.5), (0.14, 1568.0))
    shimmer = Noise(rng, 7000)
    out = []
    for i in range(n):
        t = i / RATE
        s = 0.0
        for start, freq in notes:
            if t >= start:
                u = t - start
                s += bell(u, freq, 0.18) * min(1.0, u / 0.003)
        if t >= 0.14:
            s += shimmer.next() * 0.25 * env_decay(t - 0.14, 0.01, 0.08)
        out.append(s)
    return fade_out(out, RATE, 0.05)


def coin_landed(rng):
    # One coin: a short high "ting". The engine raises its pitch along a burst of coins.
    n = int(0.16 * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        s = math.sin(TAU * 2637.0 * t) + 0.45 * math.sin(TAU * 3951.0 * t) * math.exp(-t / 0.02)
        out.append(s * env_decay(t, 0.001, 0.045))
    return fade_out(out, RATE, 0.02)


def payment_tick(rng):
    # A coin paid into a buy pad: a tiny dull tick, soft enough to repeat many times a second.
    n = int(0.06 * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        out.append(tone(t, 1480, ((1, 1.0), (1.5, 0.3))) * env_decay(t, 0.0008, 0.012))
    return fade_out(out, RATE, 0.01)


def soft_square(t, freq):
    """A square wave's first odd harmonics: a round, game-like lead."""
    return sum(math.sin(TAU * freq * k * t) / k for k in (1, 3, 5, 7) if freq * k < NYQUIST_GUARD)


def island_unlocked(rng):
    # A short fanfare: a rising arpeggio into a held major chord with a little vibrato.
    n = int(1.1 * RATE)
    arpeggio = ((0.0, 523.25), (0.09, 659.25), (0.18, 783.99), (0.27, 1046.5))
    chord = (523.25, 659.25, 783.99, 1046.5)
    out = []
    for i in range(n):
        t = i / RATE
        s = 0.0
        for start, freq in arpeggio:
            if start <= t < start + 0.12:
                u = t - start
                s += soft_square(u, freq) * env_decay(u, 0.004, 0.06)
        if t >= 0.36:
            u = t - 0.36
            wobble = 1 + 0.004 * math.sin(TAU * 5.5 * u)
            s += 0.45 * sum(soft_square(u, f * wobble) for f in chord) * env_decay(u, 0.02, 0.3)
        out.append(s)
    return fade_out(out, RATE, 0.08)


def shovel_upgraded(rng):
    # Power-up: a sweep that climbs two octaves, then a bright bell on top.
    n = int(0.85 * RATE)
    sparkle = Noise(rng, 9000)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        s = 0.0
        if t < 0.35:
            freq = 330 * 4 ** (t / 0.35)
            phase += TAU * freq / RATE
            tri = 2 / math.pi * math.asin(math.sin(phase))
            s += tri * min(1.0, t / 0.01) * (1 - 0.5 * t / 0.35)
        if t >= 0.33:
            u = t - 0.33
            s += 0.9 * bell(u, 1318.5, 0.2) * min(1.0, u / 0.003)
            s += sparkle.next() * 0.3 * env_decay(u, 0.005, 0.1)
        out.append(s)
    return fade_out(out, RATE, 0.06)


def refused(rng):
    # "Uh-uh": two low, buzzy blips, the second lower, that say no without being harsh.
    n = int(0.3 * RATE)
    blips = ((0.0, 233.08), (0.14, 174.61))
    out = []
    for i in range(n):
        t = i / RATE
        s = 0.0
        for start, freq in blips:
            if start <= t < start + 0.12:
                u = t - start
                gate = min(1.0, u / 0.005) * min(1.0, (start + 0.12 - t) / 0.02)
                s += soft_square(u, freq) * gate
        out.append(s)
    return fade_out(out, RATE, 0.02)


def background(rng):
    # A calm pad under the game: an open C chord of soft partials that breathes in and out,
    # its upper notes leaning toward A minor and back. Every frequency makes a whole number of
    # cycles in the loop's 4 s, so it repeats without a seam.
    length = 4.0
    n = int(length * LOOP_RATE)
    low = (130.75, 196.0, 261.5)
    lean_from, lean_to = 329.75, 220.0  # E, fading to A and back
    out = []
    for i in range(n):
        t = i / LOOP_RATE
        w = 0.5 - 0.5 * math.cos(TAU * t / length)
        swell = 0.8 + 0.2 * math.sin(TAU * t / 2.0)
        s = 0.0
        for k, f in enumerate(low):
            s += (math.sin(TAU * f * t) + 0.2 * math.sin(TAU * 2 * f * t)) / (1 + 0.5 * k)
        s += 0.5 * ((1 - w) * math.sin(TAU * lean_from * t) + w * math.sin(TAU * lean_to * t))
        out.append(s * swell)
    return out


# (file name, synthesiser, sample rate); the engine's sound table names the same files.
SOUNDS = (
    ("dig_hit", dig_hit, RATE),
    ("stone_landed", stone_landed, RATE),
    ("sale", sale, RATE),
    ("coin_landed", coin_landed, RATE),
    ("payment_tick", payment_tick, RATE),
    ("island_unlocked", island_unlocked, RATE),
    ("shovel_upgraded", shovel_upgraded, RATE),
    ("refused", refused, RATE),
    ("background", background, LOOP_RATE),
)


def mu_law(sample):
    """G.711 mu-law code of a 16-bit sample."""
    sign = 0x80 if sample < 0 else 0
    magnitude = min(abs(sample), 32635) + 0x84
    exponent = 7
    while exponent > 0 and not magnitude & (0x4000 >> (7 - exponent)):
        exponent -= 1
    mantissa = (magnitude >> (exponent + 3)) & 0x0F
    return ~(sign | (exponent << 4) | mantissa) & 0xFF


def write_wav(path, samples, rate):
    peak = max(abs(s) for s in samples) or 1.0
    scale = PEAK / peak * 32767
    data = bytes(mu_law(int(round(s * scale))) for s in samples)
    # fmt: mu-law, mono, rate, one byte a sample, 8 bits, no extra; fact: the sample count.
    fmt = struct.pack("<HHIIHHH", 7, 1, rate, rate, 1, 8, 0)
    fact = struct.pack("<I", len(samples))
    pad = b"\0" if len(data) % 2 else b""
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"fact" + struct.pack("<I", 4) + fact +
            b"data" + struct.pack("<I", len(data)) + data + pad)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def main(argv):
    out_dir = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "sounds")
    os.makedirs(out_dir, exist_ok=True)
    for index, (name, make, rate) in enumerate(SOUNDS):
        samples = make(random.Random(1000 + index))
        write_wav(os.path.join(out_dir, name + ".wav"), samples, rate)
        print(f"{name}.wav: {len(samples) / rate:.2f} s at {rate} Hz")


if __name__ == "__main__":
    main(sys.argv)
