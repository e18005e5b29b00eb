#!/usr/bin/python3
"""Reads the MPE check's export: three notes on channels 2, 3 and 4 of a
lower zone (A3, E4, D5), the first two bent +12 and -12 semitones by their
own channels' pitch bend (at the default member range of 48), must sound at
A4, E3 and D5, each within 0.1 cent, with nothing left at A3 (E4 is E3's
second harmonic, so it tells nothing).

Usage: analyse_mpe.py EXPORT_DIR FORMAT
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from analyse import RATE, Report, cents, export_of, mono, segment  # noqa: E402


def hz(key):
    return 440.0 * 2.0 ** ((key - 69) / 12.0)


def tone(signal, frequency, start, length):
    """Amplitude and phase of one frequency under a Blackman-Harris window."""
    n = np.arange(length)
    x = 2.0 * math.pi * n / (length - 1)
    window = 0.35875 - 0.48829 * np.cos(x) + 0.14128 * np.cos(2 * x) - 0.01168 * np.cos(3 * x)
    angle = 2.0 * math.pi * frequency * (start + n) / RATE
    part = signal[start:start + length] * window
    value = np.sum(part * np.exp(-1j * angle))
    return 2.0 * abs(value) / np.sum(window), math.atan2(value.imag, value.real)


def pitch(signal, nominal, window=8192):
    """The frequency near nominal, from the phase it gains between windows at either end."""
    def refine(estimate, distance):
        gained = tone(signal, estimate, distance, window)[1] - tone(signal, estimate, 0, window)[1]
        return estimate + math.remainder(gained, 2.0 * math.pi) / (2.0 * math.pi) * RATE / distance
    return refine(refine(nominal, window), len(signal) - window)


def main():
    export_dir, format_ = sys.argv[1:3]
    report = Report()
    audio = export_of(export_dir, f"{format_}-mpe")
    if audio is None or not np.all(np.isfinite(audio)):
        report.line(False, format_, "mpe-member-bends", "no export, or not finite")
        sys.exit(1)
    held = mono(segment(audio, 0.5, 2.9))
    offsets = [(key, cents(pitch(held, hz(key)), hz(key))) for key in (69, 52, 74)]
    level = tone(held, hz(74), 0, 16384)[0]
    left = tone(held, hz(57), 0, 16384)[0]
    ok = all(abs(off) <= 0.1 for _, off in offsets) and left < level * 1e-3
    report.line(ok, format_, "mpe-member-bends",
                "channel 2's A3 +12 at " + ", ".join(f"{key}: {off:+.3f} cents" for key, off in offsets)
                + f" (channel 3's E4 -12, channel 4's D5 unbent); at the unbent A3 "
                + f"{20 * math.log10(max(left, 1e-12) / level):.0f} dB under D5")
    sys.exit(1 if report.failed else 0)


if __name__ == "__main__":
    main()
