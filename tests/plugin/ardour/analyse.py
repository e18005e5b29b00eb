#!/usr/bin/python3
"""Judges what check-in-ardour recorded: the values Ardour read from RQ58 and
the audio it exported. Prints one PASS/FAIL line per check and format, with
the figures measured, and exits 1 when any check fails.

Usage: analyse.py FINDINGS EXPORT_DIR PRESETS_DIR LV2_BUNDLE FORMAT...
"""
import glob
import json
import math
import os
import re
import struct
import sys

import numpy as np

RATE = 48000
A3 = 220.0
CHORD = (261.6256, 329.6276, 391.9954)  # C4 E4 G4
STEP_SECONDS = 0.125  # a 1/16 step at 120 BPM


# ---------------------------------------------------------------- reading
def read_wav(path):
    """A float or 16/24/32-bit integer WAV as a (frames, channels) array."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path} is not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    kind, channels, rate, _, _, bits = fmt
    if rate != RATE:
        raise ValueError(f"{path} runs at {rate} Hz")
    if kind == 3:
        audio = np.frombuffer(samples, dtype="<f4").astype(np.float64)
    elif bits == 16:
        audio = np.frombuffer(samples, dtype="<i2") / 32768.0
    elif bits == 32:
        audio = np.frombuffer(samples, dtype="<i4") / 2147483648.0
    else:
        raise ValueError(f"{path}: {bits}-bit samples are not read here")
    return audio.reshape(-1, channels)


def export_of(export_dir, tag):
    files = glob.glob(os.path.join(export_dir, tag, "*.wav"))
    return read_wav(files[0]) if files else None


def host_values(findings):
    """{tag: {label: (control value, value read, lower, upper)}} from the
    "RQ58 VALUE tag shown read lower upper label" lines."""
    values = {}
    for line in findings:
        parts = line.split(" ", 7)
        if len(parts) == 8 and parts[1] == "VALUE":
            values.setdefault(parts[2], {})[parts[7]] = tuple(float(p) for p in parts[3:7])
    return values


def lv2_parameters(bundle):
    """{symbol: (name, continuous)} as the LV2 bundle declares its ports."""
    parameters = {}
    for path in glob.glob(os.path.join(bundle, "*.ttl")):
        text = open(path, encoding="utf-8").read()
        for block in re.split(r"\]\s*,\s*\[|\[\s*a\s+lv2:", text):
            symbol = re.search(r'lv2:symbol\s+"([^"]+)"', block)
            name = re.search(r'lv2:name\s+"([^"]+)"', block)
            if symbol and name and "lv2:default" in block:
                continuous = "enumeration" not in block and "integer" not in block and "toggled" not in block
                parameters[symbol.group(1)] = (name.group(1), continuous)
    return parameters


def preset_values(presets_dir, name):
    for path in glob.glob(os.path.join(presets_dir, "*.json")):
        preset = json.load(open(path, encoding="utf-8"))
        if preset.get("name") == name:
            return preset.get("panel", {})
    raise ValueError(f"no preset named {name} in {presets_dir}")


# ---------------------------------------------------------------- measuring
def segment(audio, start, end):
    return audio[int(start * RATE):int(end * RATE)]


def mono(audio):
    return audio.mean(axis=1)


def db(value):
    return 20.0 * math.log10(max(value, 1e-12))


def rms_db(audio):
    return db(float(np.sqrt(np.mean(np.square(audio))))) if len(audio) else -240.0


def peak_frequency(signal, near, cents=60.0):
    """The strongest frequency within `cents` of `near`, interpolated."""
    window = np.hanning(len(signal))
    size = 1 << 19
    spectrum = np.abs(np.fft.rfft(signal * window, size))
    low = int(near * 2 ** (-cents / 1200) * size / RATE)
    high = int(near * 2 ** (cents / 1200) * size / RATE) + 1
    k = low + int(np.argmax(spectrum[low:high]))
    a, b, c = (math.log(max(spectrum[k + i], 1e-20)) for i in (-1, 0, 1))
    offset = 0.5 * (a - c) / (a - 2 * b + c) if (a - 2 * b + c) != 0 else 0.0
    frequency = (k + offset) * RATE / size
    # How far the peak stands above the spectrum's median: a real partial, not noise.
    prominence = db(spectrum[k]) - db(float(np.median(spectrum[low:high * 2])))
    return frequency, prominence


def cents(frequency, reference):
    return 1200.0 * math.log2(frequency / reference)


def onsets(signal):
    """Times of the notes' attacks: where the 5 ms level rises by 9 dB or more
    within 15 ms from near silence or from a decaying note."""
    hop = int(0.0025 * RATE)
    size = int(0.005 * RATE)
    frames = len(signal) // hop - 2
    level = np.array([math.sqrt(float(np.mean(np.square(signal[i * hop:i * hop + size])))) for i in range(frames)])
    floor = level.max() * 10 ** (-45 / 20)
    level_db = 20 * np.log10(np.maximum(level, floor))
    found, last = [], -1.0
    lag = 6  # 15 ms
    for i in range(lag, frames):
        if level_db[i] - level_db[i - lag] >= 9.0 and level[i] > level.max() * 10 ** (-30 / 20):
            t = i * hop / RATE
            if t - last > 0.06:
                # The attack's start: back to where the rise began.
                j = i
                while j > i - lag and level_db[j - 1] < level_db[j] - 0.5:
                    j -= 1
                found.append(j * hop / RATE)
                last = t
    return found


# ---------------------------------------------------------------- checks
class Report:
    def __init__(self):
        self.failed = 0

    def line(self, ok, format_, name, figures):
        self.failed += 0 if ok else 1
        print(f"{'PASS' if ok else 'FAIL'} {format_} {name}: {figures}")


def check_plays(report, export_dir, format_):
    audio = export_of(export_dir, f"{format_}-notes")
    if audio is None:
        report.line(False, format_, "loads-and-plays-in-tune", "no export")
        return
    finite = bool(np.all(np.isfinite(audio)))
    if not finite:
        report.line(False, format_, "loads-and-plays-in-tune", "the export holds NaN or infinite samples")
        return
    note = mono(segment(audio, 0.25, 0.95))
    chord = mono(segment(audio, 2.25, 2.95))
    f0, _ = peak_frequency(note, A3)
    off = cents(f0, A3)
    chord_off = []
    for target in CHORD:
        f, prominence = peak_frequency(chord, target)
        chord_off.append((cents(f, target), prominence))
    level = rms_db(note)
    peak = db(float(np.max(np.abs(audio))))
    silent_after = rms_db(segment(audio, 4.6, 5.0))
    ok = (abs(off) <= 5.0 and all(abs(c) <= 5.0 and p >= 20.0 for c, p in chord_off)
          and -40.0 <= level <= -3.0 and peak <= 0.0)
    chord_text = ", ".join(f"{c:+.1f}" for c, _ in chord_off)
    report.line(ok, format_, "loads-and-plays-in-tune",
                f"A3 {f0:.2f} Hz ({off:+.1f} cents), chord C4 E4 G4 ({chord_text} cents), "
                f"A3 level {level:.1f} dBFS RMS, peak {peak:.1f} dBFS, after the notes {silent_after:.1f} dBFS")


def check_sequencer(report, export_dir, format_):
    audio = export_of(export_dir, f"{format_}-acid")
    if audio is None:
        report.line(False, format_, "host-tempo-sequencer-steps", "no export")
        return
    times = onsets(mono(segment(audio, 0.0, 4.0)))
    gaps = np.diff(times) if len(times) > 1 else np.array([])
    steps = gaps / STEP_SECONDS
    off_grid = float(np.max(np.abs(steps - np.round(steps)))) * STEP_SECONDS * 1000 if len(gaps) else float("nan")
    single = [g for g in gaps if g < 1.5 * STEP_SECONDS]
    spacing = float(np.median(single)) * 1000 if single else float("nan")
    last = times[-1] if times else float("nan")
    sound_at_end = rms_db(segment(audio, 3.5, 4.0))
    ok = (len(times) >= 16 and len(single) >= 4 and abs(spacing - 125.0) <= 5.0 and off_grid <= 8.0
          and last > 3.5)
    report.line(ok, format_, "host-tempo-sequencer-steps",
                f"{len(times)} attacks in 4 s (last at {last:.3f} s), one-step spacing {spacing:.1f} ms "
                f"(wanted 125.0), farthest off the 125 ms grid {off_grid:.1f} ms, level in the last 0.5 s "
                f"{sound_at_end:.1f} dBFS")


def check_program(report, values, export_dir, format_):
    wanted = {"VCF Res": 0.8, "Env Release": 0.9}
    problems = []
    for tag in ("edited", "edited-later", "reopened"):
        got = values.get(f"{format_}-{tag}", {})
        for label, value in wanted.items():
            if label not in got:
                problems.append(f"{tag}: no {label}")
            elif max(abs(got[label][0] - value), abs(got[label][1] - value)) > 0.002:
                problems.append(f"{tag}: {label} {got[label][0]:.3f}/{got[label][1]:.3f} (edited to {value})")
    before = export_of(export_dir, f"{format_}-program-before")
    after = export_of(export_dir, f"{format_}-program-after")
    if before is None or after is None:
        report.line(False, format_, "host-program-and-edits-survive-reopen", "no export")
        return
    note_diff = rms_db(segment(after, 0.1, 1.0)) - rms_db(segment(before, 0.1, 1.0))
    tail_diff = rms_db(segment(after, 1.2, 1.9)) - rms_db(segment(before, 1.2, 1.9))
    n = min(len(before), len(after))
    residual = rms_db(after[:n] - before[:n]) - rms_db(before[:n])
    ok = not problems and abs(note_diff) <= 0.5 and abs(tail_diff) <= 1.0
    detail = "; ".join(problems) if problems else "VCF Res 0.800 and Env Release 0.900 read back after the edit, later and after reopening"
    report.line(ok, format_, "host-program-and-edits-survive-reopen",
                f"{detail}; after reopening the note is {note_diff:+.2f} dB and the release tail {tail_diff:+.2f} dB "
                f"against before, difference signal {residual:.1f} dB")


def check_values(report, values, presets_dir, bundle, format_):
    parameters = lv2_parameters(bundle)
    cases = [("load", "Init"), ("acid", "Acid Line"), ("reload-acid", "Acid Line"), ("polykeys", "Poly Keys")]
    compared, wrong = 0, []
    for tag, preset in cases:
        got = values.get(f"{format_}-{tag}")
        if got is None:
            wrong.append(f"{tag}: not read")
            continue
        for symbol, value in preset_values(presets_dir, preset).items():
            name, continuous = parameters.get(symbol, (None, False))
            if not continuous or name not in got:
                continue
            shown, read, _, _ = got[name]
            compared += 1
            if max(abs(shown - value), abs(read - value)) > 0.002:
                wrong.append(f"{tag} {name} {shown:.3f}/{read:.3f} (plug-in {value:.3f})")
    ok = compared > 0 and not wrong
    shown = "; ".join(wrong[:6]) + (f"; and {len(wrong) - 6} more" if len(wrong) > 6 else "")
    report.line(ok, format_, "host-reads-plugin-values",
                f"{compared - len(wrong)} of {compared} continuous values equal as control/read (Init at load, Acid Line loaded "
                f"and reloaded, Poly Keys from the host)" + (f"; wrong: {shown}" if wrong else ""))


def check_reset(report, values, export_dir, format_):
    fresh = export_of(export_dir, f"{format_}-notes")
    reset = export_of(export_dir, f"{format_}-reset")
    if fresh is None or reset is None:
        report.line(False, format_, "host-reset-sounds-as-new", "no export")
        return
    note = rms_db(segment(reset, 0.25, 0.95)) - rms_db(segment(fresh, 0.25, 0.95))
    chord = rms_db(segment(reset, 2.25, 2.95)) - rms_db(segment(fresh, 2.25, 2.95))
    volume = values.get(f"{format_}-reset", {}).get("Volume", (float("nan"),))[0]
    ok = abs(note) <= 0.5 and abs(chord) <= 0.5
    report.line(ok, format_, "host-reset-sounds-as-new",
                f"after the host's reset the A3 is {note:+.2f} dB and the chord {chord:+.2f} dB against a new "
                f"instance; Volume reads {volume:.3f}")


def main():
    findings_path, export_dir, presets_dir, bundle = sys.argv[1:5]
    formats = sys.argv[5:]
    findings = open(findings_path, encoding="utf-8").read().splitlines()
    values = host_values(findings)
    report = Report()
    for format_ in formats:
        check_plays(report, export_dir, format_)
        check_sequencer(report, export_dir, format_)
        check_program(report, values, export_dir, format_)
        check_values(report, values, presets_dir, bundle, format_)
        check_reset(report, values, export_dir, format_)
    sys.exit(1 if report.failed else 0)


if __name__ == "__main__":
    main()
