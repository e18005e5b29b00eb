"""The screen-printed legends and the painted finish of the panel top.

ink_layer() draws every legend, scale and frame line in white on a
transparent sheet in panel millimetres (SCALE pixels per mm). paint() lays it
over a body colour with a fine spray-paint grain; the renderer maps the result
onto the top of the body.
"""

import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

import geometry as g

SCALE = 10  # pixels per mm of the printed sheet
FONT_DIR = "/usr/share/fonts/truetype/liberation2/"
INK = (238, 235, 226, 255)

BODY_COLOURS = {  # base paint of the three bodies, linear-ish sRGB before lighting
    "grey": (68, 67, 64),
    "blue": (4, 90, 160),
    "red": (176, 20, 14),
}

_fonts = {}


def font(size_mm, bold=False):
    key = (size_mm, bold)
    if key not in _fonts:
        name = "LiberationSans-Bold.ttf" if bold else "LiberationSans-Regular.ttf"
        _fonts[key] = ImageFont.truetype(FONT_DIR + name, int(round(size_mm * SCALE)))
    return _fonts[key]


class Sheet:
    def __init__(self):
        w, h = g.PANEL_SIZE
        self.img = Image.new("L", (int(w * SCALE), int(h * SCALE)), 0)
        self.d = ImageDraw.Draw(self.img)

    @staticmethod
    def p(x, y):
        return (x * SCALE, y * SCALE)

    def text(self, x, y, s, size, bold=False, anchor="mm", spacing=0.0):
        f = font(size, bold)
        if spacing == 0.0:
            self.d.text(self.p(x, y), s, fill=255, font=f, anchor=anchor)
            return
        # letter-spaced text: lay the glyphs out by hand around the anchor
        widths = [f.getlength(c) / SCALE for c in s]
        total = sum(widths) + spacing * (len(s) - 1)
        if anchor[0] == "m":
            x -= total / 2
        elif anchor[0] == "r":
            x -= total
        for c, w in zip(s, widths):
            self.d.text(self.p(x, y), c, fill=255, font=f, anchor="l" + anchor[1])
            x += w + spacing

    def line(self, x0, y0, x1, y1, w=0.3):
        self.d.line([self.p(x0, y0), self.p(x1, y1)], fill=255, width=max(1, int(round(w * SCALE))))

    def rect(self, x0, y0, x1, y1, w=0.3, r=1.5):
        self.d.rounded_rectangle([self.p(x0, y0), self.p(x1, y1)], radius=r * SCALE, outline=255,
                                 width=max(1, int(round(w * SCALE))))

    def fill_rect(self, x0, y0, x1, y1, r=0.0):
        self.d.rounded_rectangle([self.p(x0, y0), self.p(x1, y1)], radius=r * SCALE, fill=255)

    def circle(self, x, y, r, w=0.3, fill=False):
        box = [self.p(x - r, y - r), self.p(x + r, y + r)]
        if fill:
            self.d.ellipse(box, fill=255)
        else:
            self.d.ellipse(box, outline=255, width=max(1, int(round(w * SCALE))))

    def arc(self, x, y, r, a0, a1, w=0.3):
        # angles in degrees clockwise from straight up
        box = [self.p(x - r, y - r), self.p(x + r, y + r)]
        self.d.arc(box, a0 - 90, a1 - 90, fill=255, width=max(1, int(round(w * SCALE))))


def polar(x, y, r, deg):
    a = math.radians(deg)
    return x + r * math.sin(a), y - r * math.cos(a)


def slider_scale(s, x, y0, y10, numbers=range(11)):
    for i in range(11):
        y = y0 + (y10 - y0) * i / 10
        long_tick = i % 5 == 0
        s.line(x - 2.4, y, x - (4.6 if long_tick else 3.7), y, 0.28)
        if i in numbers:
            s.text(x - 6.4, y, str(i), 2.3, anchor="mm")


def knob_scale(s, x, y, r, kind, legends=None):
    if kind in ("n010", "tune"):
        for i in range(11):
            a = -150 + 30 * i
            s.line(*polar(x, y, r + 0.8, a), *polar(x, y, r + (2.6 if i % 5 == 0 else 1.9), a), 0.3)
            if kind == "n010":
                s.text(*polar(x, y, r + 4.7, a), str(i), 2.4)
        for i in range(10):  # fine marks between the numbered ones
            a = -135 + 30 * i
            s.line(*polar(x, y, r + 0.8, a), *polar(x, y, r + 1.4, a), 0.22)
        if kind == "tune":
            s.text(*polar(x, y, r + 4.6, -150), "\u2212", 3.2, bold=True)
            s.text(*polar(x, y, r + 4.6, 150), "+", 3.2, bold=True)
            s.text(*polar(x, y, r + 4.4, 0), "0", 2.4)
    else:
        lo, hi = g.KNOB_ANGLES[kind]
        for i, label in enumerate(legends):
            a = lo + (hi - lo) * i / (len(legends) - 1)
            s.line(*polar(x, y, r + 0.8, a), *polar(x, y, r + 2.5, a), 0.3)
            lx, ly = polar(x, y, r + 4.2, a)
            anchor = "mm"
            if a < -30:
                anchor, lx = "rm", lx + 1.8
            elif a > 30:
                anchor, lx = "lm", lx - 1.8
            elif len(label) > 3:
                # the two upper legends lean away from each other so long words do not meet
                anchor, lx = ("rm", lx + 1.6) if a < 0 else ("lm", lx - 1.6)
            s.text(lx, ly, label, 2.3, anchor=anchor)


def ink_layer():
    s = Sheet()

    # maker and product name
    s.text(12.0, 20.0, "RQ58", 17.0, bold=True, anchor="ls")
    s.text(12.4, 28.5, "HALDEN WORKS", 3.4, bold=True, anchor="ls", spacing=0.9)
    s.text(72.0, 20.0, "Synthesizer", 3.2, anchor="ls")

    # jacks
    for j, name in zip(g.JACKS, g.JACK_NAMES):
        s.text(j["x"], j["y"] - j["d"] / 2 - 3.0, name, 2.3)
        s.circle(j["x"], j["y"], j["d"] / 2 + 1.2, 0.25)

    # section frames and titles
    top, band, bottom = g.HEADER_Y
    for name, x0, x1, y in g.SECTIONS:
        if y is None:
            s.rect(x0, top, x1, bottom, 0.35, 2.0)
            s.line(x0, band, x1, band, 0.35)
            s.text((x0 + x1) / 2, (top + band) / 2 + 0.2, name, 5.2, bold=True, spacing=0.5)
        else:
            s.text((x0 + x1) / 2, y + 3.2, name, 5.2, bold=True, spacing=0.5)
            s.line(x0, y + 7.5, x1, y + 7.5, 0.35)
    # tune and the left-hand column
    s.rect(6.0, top, 55.0, bottom, 0.35, 2.0)
    s.line(6.0, band, 55.0, band, 0.35)
    s.text(30.5, (top + band) / 2 + 0.2, "Tune", 5.2, bold=True, spacing=0.5)

    # sliders: name above the slot, a 0-10 scale to its left
    for sid, x, _ in g.SLIDERS:
        s.text(x, 62.6, g.SLIDER_LABELS[sid], 3.0, bold=True)
        slider_scale(s, x, 103.7, 73.2)
    for sid, x in g.BENDER_SLIDERS:
        s.text(x, 261.0, g.SLIDER_LABELS[sid], 2.8, bold=True)
        slider_scale(s, x, 250.5, 230.6, numbers=(0, 5, 10))
    # rate LED ring
    s.circle(g.RATE_LED[0], g.RATE_LED[1], 2.9, 0.25)

    # switches: name above, position legends beside the slot
    for sid, x, ys, legends, side, label in g.SWITCHES:
        words = label.split(" ")
        if len(label) > 10 and len(words) > 1:
            s.text(x, 60.0, " ".join(words[:-1]), 3.0, bold=True)
            s.text(x, 64.0, words[-1], 3.0, bold=True)
        else:
            s.text(x, 62.6, label, 3.0, bold=True)
        for y, lg in zip(ys, legends):
            if side == "right":
                s.line(x + 3.0, y, x + 4.4, y, 0.3)
                s.text(x + 5.2, y, lg, 2.2, anchor="lm")
            else:
                s.line(x - 3.0, y, x - 4.4, y, 0.3)
                s.text(x - 5.2, y, lg, 2.2, anchor="rm")
        s.rect(x - 3.2, ys[0] - 6.0, x + 3.2, ys[-1] + 6.0, 0.25, 1.2)

    # mini switches: name and legends above
    for sid, y, xs, legends, label in g.MINIS:
        s.text((xs[0] + xs[-1]) / 2, y - 9.6, label.split(" ")[0], 2.8, bold=True)
        for x, lg in zip(xs, legends):
            s.text(x, y - 5.2, lg, 2.3)

    # knobs
    for kid, x, y, r, kind, steps, label in g.KNOBS:
        knob_scale(s, x, y, r, kind, g.KNOB_LEGENDS.get(kid))
        if kid in ("volume", "portamento"):
            s.text(x, y - r - 9.5, label, 3.0, bold=True)
        elif kid != "tune":
            s.text(x, 62.6, label, 3.0, bold=True)

    # buttons: names below, group captions under them
    for bid, x, name in g.BUTTONS:
        if " " in name:
            a, b = name.split(" ")
            s.text(x, g.BUTTON_Y + 8.3, a, 2.5, bold=True)
            s.text(x, g.BUTTON_Y + 11.4, b, 2.5, bold=True)
        else:
            s.text(x, g.BUTTON_Y + 8.3, name, 2.5, bold=True)
    for caption, x0, x1 in (("Sequencer", 99.0, 127.9), ("Arpeggio", 137.6, 182.7)):
        y = g.BUTTON_Y + 12.6
        s.line(x0, y - 1.6, x0, y, 0.28)
        s.line(x1, y - 1.6, x1, y, 0.28)
        s.line(x0, y, x1, y, 0.28)
        f = font(2.5)
        tw = f.getlength(caption) / SCALE + 2.0
        s.d.rectangle([s.p((x0 + x1) / 2 - tw / 2, y - 1.0), s.p((x0 + x1) / 2 + tw / 2, y + 1.0)],
                      fill=0)
        s.text((x0 + x1) / 2, y, caption, 2.5)
    s.text(g.POWER["x"], g.POWER["y"] + 9.6, "POWER", 2.6, bold=True)

    # bender lever: arrows for bend and modulation
    cx, cy, w, h = g.BENDER["cx"], g.BENDER["cy"], g.BENDER["w"], g.BENDER["h"]
    s.rect(cx - w / 2 - 2.0, cy - h / 2 - 2.0, cx + w / 2 + 2.0, cy + h / 2 + 2.0, 0.3, 2.5)
    s.text(cx - w / 2 - 2.0, cy + h / 2 + 5.6, "\u2190 Down", 2.3, anchor="lm")
    s.text(cx + w / 2 + 2.0, cy + h / 2 + 5.6, "Up \u2192", 2.3, anchor="rm")
    s.text(cx, cy - h / 2 - 5.0, "Mod \u2191", 2.3)

    # a fine rule above the keyboard
    s.line(230.0, 160.0, 560.0, 160.0, 0.3)
    s.text(560.0, 156.5, "32 KEYS  \u2022  F TO C", 2.3, anchor="rs")
    return s.img


def paint(ink, colour, seed):
    """Body paint with a spray grain, and the ink printed on it: an RGB sheet."""
    w, h = ink.size
    rng = np.random.default_rng(seed)
    grain = rng.normal(0.0, 1.0, (h // 2, w // 2)).astype(np.float32)
    grain_img = Image.fromarray(np.clip(grain * 40 + 128, 0, 255).astype(np.uint8))
    grain_img = grain_img.filter(ImageFilter.GaussianBlur(0.7)).resize((w, h), Image.BILINEAR)
    grain = (np.asarray(grain_img, dtype=np.float32) - 128.0) / 40.0
    base = np.empty((h, w, 3), np.float32)
    base[:] = colour
    base *= (1.0 + 0.035 * grain)[..., None]
    # the soft key light falls off a little towards the far corner
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    fall = 1.05 - 0.09 * (0.6 * xx / w + 0.4 * yy / h)
    base *= fall[..., None]
    # the ink is slightly uneven too
    a = np.asarray(ink, dtype=np.float32)[..., None] / 255.0
    inkc = np.array(INK[:3], np.float32) * (1.0 + 0.015 * grain)[..., None]
    out = base * (1.0 - a) + inkc * a
    return Image.fromarray(np.clip(out + 0.5, 0, 255).astype(np.uint8), "RGB")
