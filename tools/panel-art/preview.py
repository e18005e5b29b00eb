"""The default panel composed the way the panel view draws it.

Every sprite is laid over the body photograph at its parameter's default
value: slider caps between y0 and y10, switch caps and mini-switch nubs at
their choice, knob frames for their angle, the lever upright, no button
pressed and, the instrument being on, the power LED lit.
"""

import json
import math

from PIL import Image, ImageDraw

DEFAULTS = {
    "lfo_rate": 0.55, "lfo_wave": 0, "vco_mod": 0, "vco_range": 1, "pw": 0, "pwm_src": 1,
    "mix_pulse": 0, "mix_saw": 1, "mix_sub": 0, "sub_wave": 0, "mix_noise": 0, "vcf_freq": 0.62,
    "vcf_res": 0, "vcf_env": 0.3, "vcf_mod": 0, "vcf_kybd": 1, "vca_mode": 0, "env_trig": 0,
    "env_a": 0, "env_d": 0.45, "env_s": 0.6, "env_r": 0.3, "tune": 0.5, "volume": 0.75,
    "portamento": 0, "porta_mode": 1, "transpose": 1, "bend_vco": 0.2, "bend_vcf": 0,
    "bend_lfo": 0.5,
}
ANGLES = {"wave": (-55.0, 55.0), "range": (-50.0, 50.0)}


def nearest(v):
    return int(math.copysign(math.floor(abs(v) + 0.5), v))


class Sprite:
    def __init__(self, image, entry):
        self.image = image
        self.size = entry.get("size", 0) or image.size[1]
        self.frames = entry.get("frames", 1)
        self.cols = entry.get("cols", 1)
        self.ax = entry.get("anchorX", 0.0)
        self.ay = entry.get("anchorY", 0.0)
        if self.ax == 0:
            self.ax = self.ay = self.size * 0.5

    def draw(self, canvas, x, y, frame=0, scale=1.0):
        """Draw one cell with its anchor at photograph pixel (x, y)."""
        f = frame % self.frames  # Python's remainder already counts negative frames from the end
        n = self.size
        cell = self.image.crop((n * (f % self.cols), n * (f // self.cols),
                                n * (f % self.cols) + n, n * (f // self.cols) + n))
        if scale != 1.0:
            m = max(1, round(n * scale))
            cell = cell.resize((m, m), Image.LANCZOS)
            s = m / n
        else:
            s = 1.0
        canvas.alpha_composite(cell, (round(x - self.ax * s), round(y - self.ay * s)))


def compose(panel_dir, body):
    ui = json.load(open(f"{panel_dir}/ui.json"))
    bg = ui["background"]
    pxmm, x0, y0, c, s = bg["pxmm"], bg["x0"], bg["y0"], bg["cosT"], bg["sinT"]
    X = lambda x: (x - x0) * pxmm
    Y = lambda y, z=0.0: ((y - y0) * c - z * s) * pxmm
    sp = {n: Sprite(Image.open(f"{panel_dir}/{f}").convert("RGBA"), ui["sprites"].get(e, {}))
          for n, f, e in [("green", "cap_green.png", "cap"), ("orange", "cap_orange.png", "cap"),
                          ("swcap", "swcap_yellow.png", "swcap"), ("knob", "knob.png", "knob"),
                          ("nub", "nub.png", "nub"), ("lever", "lever.png", "lever"),
                          ("led", "led_on.png", "led")]}
    canvas = Image.open(f"{panel_dir}/bg_{body}.jpg").convert("RGBA")
    lay = ui["layout"]
    for sl in lay["sliders"]:
        v = DEFAULTS[sl["id"]]
        cap = sp["green"] if sl["color"] == "green" else sp["orange"]
        cap.draw(canvas, X(sl["x"]), Y(sl["y0"] + (sl["y10"] - sl["y0"]) * v))
    for sw in lay["switches"]:
        i = max(0, min(len(sw["ys"]) - 1, nearest(DEFAULTS[sw["id"]])))
        sp["swcap"].draw(canvas, X(sw["x"]), Y(sw["ys"][i]))
    for m in lay["mini"]:
        i = max(0, min(len(m["xs"]) - 1, nearest(DEFAULTS[m["id"]])))
        sp["nub"].draw(canvas, X(m["xs"][i]), Y(m["y"], 0.9))
    for k in lay["knobs"]:
        u = DEFAULTS[k["id"]]
        if k["steps"] > 0:
            u = max(0.0, min(1.0, u / (k["steps"] - 1)))
        lo, hi = ANGLES.get(k["kind"], (-150.0, 150.0))
        frame = nearest(sp["knob"].frames * (lo + (hi - lo) * u) / 360.0)
        sp["knob"].draw(canvas, X(k["x"]), Y(k["y"]), frame, k["r"] * 0.1)
    pw = lay["power"]
    lx, ly = X(pw["led"][0]), Y(pw["led"][1], 0.6)
    sp["led"].draw(canvas, lx, ly)
    glow = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    ImageDraw.Draw(glow).ellipse([lx - 16, ly - 10, lx + 16, ly + 10], fill=(255, 59, 34, 41))
    canvas.alpha_composite(glow)
    b = lay["bender"]
    sp["lever"].draw(canvas, X(b["cx"]), Y(b["cy"]), (sp["lever"].frames - 1) // 2)
    return canvas.convert("RGB")
