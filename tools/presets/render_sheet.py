"""Renders the factory presets, measures them and draws a sheet of spectrograms.

Each preset plays a phrase in its category's natural range at 120 BPM: a bass
line, a lead line, a held chord for pads and poly patches, single hits for
effects, and the preset's own sequence or an arpeggio over a held chord with
the host transport running. Loudness is the RMS over the phrase in dBFS.
"""

import json
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np
from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
RENDER = os.path.join(BUILD, "tools", "render", "rq58-render")
PRESETS = os.path.join(ROOT, "resources", "presets")
DOCS = os.path.join(ROOT, "docs", "presets")
RATE = 48000

BASS_LINE = "C2:0:0.2,C2:0.25:0.2,G1:0.5:0.2,A#1:0.75:0.2,C2:1:0.45,D#2:1.5:0.2,F2:1.75:0.2,C2:2:0.7"
LEAD_LINE = "C4:0:0.5,D#4:0.45:0.5,G4:0.9:0.5,A#4:1.35:0.5,G4:1.8:1.4"
CHORD = "C3:0:3.5,G3:0:3.5,D#4:0:3.5,A#4:0:3.5"
POLY_CHORDS = "C3:0:1.8,D#3:0:1.8,G3:0:1.8,A#3:0:1.8,F3:2:1.8,A3:2:1.8,C4:2:1.8,D#4:2:1.8"
ARP_CHORD = "C3:0:7,D#3:0:7,G3:0:7"
HITS = "C3:0:0.15,C3:0.75:0.15,G3:1.5:0.6"


def phrase(category, has_sequence):
    """(rq58-render arguments, seconds the phrase lasts, seconds to render)."""
    transport = ["--bpm", "120", "--play-from", "1"]
    if has_sequence:
        return transport, 8.0, 9.5
    if category == "Arp":
        return transport + ["--notes", ARP_CHORD], 7.0, 8.5
    if category == "Bass":
        return ["--notes", BASS_LINE], 2.7, 4.0
    if category == "Lead":
        return ["--notes", LEAD_LINE], 3.2, 5.0
    if category == "Poly":
        return ["--notes", POLY_CHORDS], 3.8, 6.0
    if category == "Ambient":
        return ["--notes", CHORD], 3.5, 7.0
    if category == "FX":
        return ["--notes", HITS], 2.1, 4.0
    return ["--notes", "C3:0:1.5"], 1.5, 3.0


def read_wav(path):
    with wave.open(path) as w:
        frames = w.readframes(w.getnframes())
        raw = np.frombuffer(frames, dtype=np.uint8).reshape(-1, 3)
        ints = (raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8) | (raw[:, 2].astype(np.int32) << 16))
        ints = np.where(ints >= 1 << 23, ints - (1 << 24), ints)
        return (ints.astype(np.float64) / (1 << 23)).reshape(-1, w.getnchannels())


def spectrogram(mono, size=1024, hop=512):
    window = np.hanning(size)
    frames = [mono[i:i + size] * window for i in range(0, len(mono) - size, hop)]
    power = np.abs(np.fft.rfft(np.array(frames), axis=1)) ** 2
    return 10 * np.log10(power / (size / 4) ** 2 + 1e-12)  # dB relative to a full-scale sine


def band_profile(gram):
    """Mean level in 32 log-spaced bands from 40 Hz to 16 kHz, in dB."""
    freqs = np.fft.rfftfreq(1024, 1 / RATE)
    edges = np.geomspace(40, 16000, 33)
    linear = 10 ** (gram / 10)
    levels = []
    for lo, hi in zip(edges[:-1], edges[1:]):
        inside = (freqs >= lo) & (freqs < hi)
        if not inside.any():  # a band narrower than a bin: the bin nearest its centre
            inside = np.arange(len(freqs)) == np.argmin(np.abs(freqs - np.sqrt(lo * hi)))
        levels.append(10 * np.log10(linear[:, inside].mean() + 1e-12))
    return np.array(levels)


def colour(db):
    """A dark-to-bright palette over -100..0 dB."""
    t = np.clip((db + 100) / 100, 0, 1)
    r = np.clip(1.6 * t - 0.3, 0, 1)
    g = np.clip(1.8 * t - 0.8, 0, 1)
    b = np.clip(np.where(t < 0.5, 0.25 + 1.2 * t, 1.6 - 1.6 * t), 0, 1)
    return (np.stack([r, g, b], axis=-1) * 255).astype(np.uint8)


def panel_image(gram, width=360, height=130):
    freqs = np.fft.rfftfreq(1024, 1 / RATE)
    rows = np.geomspace(16000, 30, height)
    bins = np.clip(np.searchsorted(freqs, rows), 0, len(freqs) - 1)
    columns = np.linspace(0, gram.shape[0] - 1, width).astype(int)
    return Image.fromarray(colour(gram[columns][:, bins].T))


def main():
    if not os.path.exists(RENDER):
        sys.exit("build rq58-render first (tools/setup/build)")
    os.makedirs(DOCS, exist_ok=True)
    files = sorted(f for f in os.listdir(PRESETS) if f.endswith(".json"))
    results = []

    with tempfile.TemporaryDirectory() as scratch:
        for index, name in enumerate(files):
            data = json.load(open(os.path.join(PRESETS, name)))
            category = data.get("category", "")
            args, length, seconds = phrase(category, bool(data.get("sequence")))
            out = os.path.join(scratch, "%02d.wav" % index)
            command = [RENDER, "--preset", str(index), "--seconds", str(seconds), "--out", out] + args
            subprocess.run(command, check=True)
            audio = read_wav(out)
            mono = audio.mean(axis=1)
            spoken = audio[: int(length * RATE)]
            peak = np.abs(audio).max()
            rms = 20 * np.log10(np.sqrt((spoken ** 2).mean()) + 1e-12)
            over_knee = float((np.abs(audio) > 0.8).mean())
            gram = spectrogram(mono)
            results.append(dict(index=index, name=data.get("name", ""), category=category, peak=peak, rms=rms,
                                over=over_knee, finite=bool(np.isfinite(audio).all()), gram=gram,
                                profile=band_profile(gram[: int(length * RATE / 512)])))
            print("%2d %-22s %-8s peak %.3f  rms %6.1f dBFS" % (index, results[-1]["name"], category, peak, rms))

    # Loudness against the category's median; the closest pairs by their band profiles.
    by_category = {}
    for r in results:
        by_category.setdefault(r["category"], []).append(r["rms"])
    pairs = []
    for i, a in enumerate(results):
        for b in results[i + 1:]:
            pairs.append((float(np.sqrt(np.mean((a["profile"] - b["profile"]) ** 2))), a["name"], b["name"]))
    pairs.sort()

    with open(os.path.join(DOCS, "levels.md"), "w") as table:
        table.write("# Factory presets: levels\n\n")
        table.write("Rendered by `tools/presets/render-sheet` at 48 kHz and 120 BPM, each with a phrase that suits "
                    "its category. Loudness is the RMS over the phrase; \"from median\" compares it with the "
                    "median of its category; \"over 0.8\" is the share of samples beyond the soft clipper's knee.\n\n")
        table.write("| # | preset | category | peak | loudness (dBFS) | from median (dB) | over 0.8 |\n")
        table.write("|---|---|---|---|---|---|---|\n")
        for r in results:
            median = float(np.median(by_category[r["category"]]))
            table.write("| %d | %s | %s | %.3f | %.1f | %+.1f | %.4f%% |\n" % (
                r["index"], r["name"], r["category"], r["peak"], r["rms"], r["rms"] - median, 100 * r["over"]))
        table.write("\nClosest pairs by their spectra (RMS difference of the mean level in 32 bands, 40 Hz to "
                    "16 kHz, over the phrase):\n\n")
        for distance, a, b in pairs[:5]:
            table.write("- %s and %s: %.1f dB\n" % (a, b, distance))

    columns, cell_w, cell_h, label_h = 4, 360, 130, 22
    rows = (len(results) + columns - 1) // columns
    sheet = Image.new("RGB", (columns * (cell_w + 10) + 10, rows * (cell_h + label_h + 10) + 10), (24, 24, 26))
    draw = ImageDraw.Draw(sheet)
    font = ImageFont.truetype("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 14)
    for r in results:
        x = 10 + (r["index"] % columns) * (cell_w + 10)
        y = 10 + (r["index"] // columns) * (cell_h + label_h + 10)
        draw.text((x, y), "%02d %s  (%s)  %.1f dBFS" % (r["index"], r["name"], r["category"], r["rms"]),
                  fill=(230, 230, 225), font=font)
        sheet.paste(panel_image(r["gram"], cell_w, cell_h), (x, y + label_h))
    sheet.save(os.path.join(DOCS, "spectrograms.png"))

    bad = [r["name"] for r in results if not r["finite"] or r["peak"] > 1.0]
    print("closest pair: %s and %s, %.1f dB" % (pairs[0][1], pairs[0][2], pairs[0][0]) if pairs else "")
    if bad:
        sys.exit("not finite or above full scale: " + ", ".join(bad))


if __name__ == "__main__":
    main()
