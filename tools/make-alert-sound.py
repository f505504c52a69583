#!/usr/bin/env python3
"""Writes resources/sounds/nuvik-alert.wav: a short, soft two-tone chime.

Standard library only, so the sound can be made again on any machine.
16-bit PCM, mono, 44.1 kHz, about 0.4 s.
"""

import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, os.pardir, "resources", "sounds", "nuvik-alert.wav")

RATE = 44100
SAMPLE_MAX = 32767
PEAK = 0.45  # well below full scale: a notification, not an alarm

# Two notes a fourth apart, C6 then F6, the second over the tail of the first.
NOTES = (
    # frequency Hz, start s, length s
    (1046.50, 0.00, 0.26),
    (1396.91, 0.12, 0.28),
)
TOTAL = 0.42
ATTACK = 0.006
DECAY = 9.0  # exponential decay rate per second
OVERTONE = 0.18  # a little of the second harmonic for a bell-like ring
FADE_OUT = 0.03


def note_sample(t, freq, length):
    if t < 0 or t >= length:
        return 0.0
    envelope = min(1.0, t / ATTACK) * math.exp(-DECAY * t)
    envelope *= min(1.0, (length - t) / FADE_OUT)
    phase = 2 * math.pi * freq * t
    return envelope * (math.sin(phase) + OVERTONE * math.sin(2 * phase))


def main():
    frames = bytearray()
    count = int(TOTAL * RATE)
    norm = PEAK / (1 + OVERTONE)
    for n in range(count):
        t = n / RATE
        value = sum(note_sample(t - start, freq, length) for freq, start, length in NOTES)
        value = max(-1.0, min(1.0, value * norm))
        frames += struct.pack("<h", int(round(value * SAMPLE_MAX)))
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with wave.open(OUT, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
