"""The panel's geometry: every position the artwork and the program share.

All lengths are millimetres on the panel (x to the right, y towards the
player, z up from the panel surface). The photographs are an orthographic view
of the panel tilted by THETA degrees towards the camera, PXMM pixels per mm:
    X = (x - X0) * PXMM
    Y = ((y - Y0) * cos(theta) - z * sin(theta)) * PXMM
build_ui() returns the ui.json document; the renderer reads the same values.
"""

import math

THETA = 8.0
COS_T = math.cos(math.radians(THETA))
SIN_T = math.sin(math.radians(THETA))
PXMM = 5.2
X0 = -8.0
Y0 = -8.0
WIDTH = 3047
HEIGHT = 1684
PANEL_SIZE = (570.0, 311.0)

WHITE_TOP = -6.0   # z of the white key tops
BLACK_TOP = -0.6   # z of the black key tops
KEY_BOTTOM = -13.0  # z of the key bed under the keys
KEY_BACK = 167.3   # y where the keys meet the back wall of the key well
WHITE_FRONT = 306.4
BLACK_FRONT = 255.17

HEADER_Y = [35.0, 48.0, 124.0]  # title band top, title band bottom, end of the control rows


def px(x):
    """Photograph pixel column of panel x."""
    return (x - X0) * PXMM


def py(y, z=0.0):
    """Photograph pixel row of panel (y, z)."""
    return ((y - Y0) * COS_T - z * SIN_T) * PXMM


# Keys F3..C6: note, black, x0 and x1 in photograph pixels.
KEYS_PX = [
    (53, False, 509.6, 627.1), (54, True, 579.7, 652.5), (55, False, 631.2, 748.7),
    (56, True, 714.4, 787.2), (57, False, 752.9, 870.3), (58, True, 851.6, 924.4),
    (59, False, 874.5, 991.9), (60, False, 996.1, 1113.6), (61, True, 1063.6, 1136.4),
    (62, False, 1117.7, 1235.2), (63, True, 1216.5, 1289.3), (64, False, 1239.4, 1356.8),
    (65, False, 1361.0, 1478.4), (66, True, 1431.1, 1503.9), (67, False, 1482.6, 1600.1),
    (68, True, 1565.7, 1638.5), (69, False, 1604.2, 1721.7), (70, True, 1703.0, 1775.8),
    (71, False, 1725.9, 1843.3), (72, False, 1847.5, 1964.9), (73, True, 1915.0, 1987.8),
    (74, False, 1969.1, 2086.6), (75, True, 2067.8, 2140.6), (76, False, 2090.7, 2208.2),
    (77, False, 2212.4, 2329.8), (78, True, 2282.5, 2355.3), (79, False, 2334.0, 2451.4),
    (80, True, 2417.1, 2489.9), (81, False, 2455.6, 2573.1), (82, True, 2554.3, 2627.1),
    (83, False, 2577.2, 2694.7), (84, False, 2698.9, 2816.3),
]
WHITE_Y_PX = (907.0, 1623.2)
BLACK_Y_PX = (903.1, 1355.6)
CROP = [497, 892, 2829, 1665]

# Where each sprite's anchor sits below its cell centre, in mm of panel y.
SPRITE_BACKSET = {"cap": 3.0, "swcap": 2.5, "knob": 2.4, "nub": 1.2, "lever": 2.0,
                  "button": 0.5, "power": 0.5, "led": 0.0}
SPRITE_SIZES = {"cap": 135, "swcap": 114, "knob": 166, "nub": 52, "lever": 229,
                "button": 94, "power": 114, "led": 42}
KNOB_FRAMES, KNOB_COLS = 128, 16
LEVER_FRAMES, LEVER_COLS = 21, 7
LEVER_DEG_PER_FRAME = 2.0
KNOB_RADIUS_MM = 10.0

SLIDERS = [
    ("lfo_rate", 72.5, "green"), ("vco_mod", 132.2, "orange"), ("pw", 188.1, "orange"),
    ("mix_pulse", 235.3, "green"), ("mix_saw", 250.3, "green"), ("mix_sub", 265.9, "green"),
    ("mix_noise", 311.2, "green"), ("vcf_freq", 337.1, "orange"), ("vcf_res", 352.5, "orange"),
    ("vcf_env", 374.0, "orange"), ("vcf_mod", 389.5, "orange"), ("vcf_kybd", 404.7, "orange"),
    ("env_a", 480.8, "orange"), ("env_d", 496.0, "orange"), ("env_s", 511.5, "orange"),
    ("env_r", 526.5, "orange"),
]
BENDER_SLIDERS = [("bend_vco", 14.1), ("bend_vcf", 29.1), ("bend_lfo", 43.7)]

SLIDER_LABELS = {
    "lfo_rate": "Rate", "vco_mod": "Mod", "pw": "Pulse Width", "mix_pulse": "Pulse",
    "mix_saw": "Saw", "mix_sub": "Sub Osc", "mix_noise": "Noise", "vcf_freq": "Freq",
    "vcf_res": "Res", "vcf_env": "Env", "vcf_mod": "Mod", "vcf_kybd": "Kybd",
    "env_a": "Attack", "env_d": "Decay", "env_s": "Sustain", "env_r": "Release",
    "bend_vco": "VCO", "bend_vcf": "VCF", "bend_lfo": "LFO Mod",
}

SWITCHES = [
    ("pwm_src", 207.8, [84.0, 91.0, 98.0], ["LFO", "Man", "Env"], "right", "PW Mod Source"),
    ("sub_wave", 285.4, [84.0, 91.0, 98.0], ["1 Oct Down", "2 Oct Down", "2 Oct Pulse"], "right",
     "Sub Wave"),
    ("vca_mode", 435.5, [86.0, 95.0], ["Env", "Gate"], "left", "Mode"),
    ("env_trig", 463.0, [84.0, 91.0, 98.0], ["Gate+Trig", "Gate", "LFO"], "left", "Trigger"),
]

MINIS = [
    ("porta_mode", 227.9, [61.0, 68.4, 75.8], ["Auto", "Off", "On"], "Portamento Mode"),
    ("transpose", 252.2, [61.0, 68.4, 75.8], ["L", "M", "H"], "Transpose"),
]

KNOBS = [
    ("tune", 40.7, 87.6, 10.5, "tune", 0, "Tune"),
    ("lfo_wave", 100.3, 88.1, 9.5, "wave", 4, "Wave Form"),
    ("vco_range", 160.3, 88.1, 9.5, "range", 4, "Range"),
    ("volume", 21.6, 194.1, 9.2, "n010", 0, "Volume"),
    ("portamento", 69.0, 194.1, 9.2, "n010", 0, "Portamento"),
]
KNOB_ANGLES = {"wave": [-55, 55], "range": [-50, 50], "other": [-150, 150]}
KNOB_LEGENDS = {"lfo_wave": ["Triangle", "Square", "Random", "Noise"],
                "vco_range": ["16'", "8'", "4'", "2'"]}

BUTTONS = [
    ("seq_load", 105.4, "LOAD"), ("seq_play", 121.5, "PLAY"), ("arp_down", 144.0, "DOWN"),
    ("arp_ud", 160.0, "U&D"), ("arp_up", 176.3, "UP"), ("hold", 198.8, "HOLD"),
    ("key_transpose", 220.7, "KEY TRANSPOSE"),
]
BUTTON_Y, BUTTON_LED_Y = 138.8, 129.8
POWER = {"x": 40.0, "y": 137.8, "led": [40.0, 129.3]}
RATE_LED = [82.5, 58.7]
BENDER = {"cx": 43.3, "cy": 289.7, "w": 42.7, "h": 9.7}

SECTIONS = [
    ("Modulator", 58.0, 118.0, None), ("VCO", 120.5, 224.0, None), ("Mixer", 227.0, 321.0, None),
    ("VCF", 324.0, 415.0, None), ("VCA", 418.0, 444.0, None), ("Env", 446.0, 540.0, None),
    ("Bender", 4.0, 53.0, 212.0),
]

JACK_NAMES = ["Phones", "Output", "Ext In", "CV In", "Gate In", "Clock In", "Clock Out",
              "CV Out", "Gate Out", "Pedal", "Hold"]
JACKS = [{"x": round(348.0 + 20.5 * i, 1), "y": 20.0, "d": 9.5} for i in range(11)]


def key_mm(xpx):
    return round(xpx / PXMM + X0, 3)


def keyboard():
    keys = []
    for note, black, x0, x1 in KEYS_PX:
        keys.append({"note": note, "black": black, "x0": key_mm(x0), "x1": key_mm(x1)})
    return {"x0": 87.6, "x1": 536.0, "y0": KEY_BACK, "y1": WHITE_FRONT, "blackY1": BLACK_FRONT,
            "keys": keys}


def hull(x0, x1, y0, y1):
    return [[x0, y0], [x1, y0], [x1, round(y1 - 4, 1)], [x1, y1], [x0, y1], [x0, round(y1 - 4, 1)]]


def anchor_y(name):
    return SPRITE_SIZES[name] * 0.5 + SPRITE_BACKSET[name] * COS_T * PXMM


def build_ui():
    layout = {
        "size": list(PANEL_SIZE),
        "headerY": HEADER_Y,
        "sections": [dict({"name": n, "x0": a, "x1": b}, **({"y": y} if y is not None else {}))
                     for n, a, b, y in SECTIONS],
        "sliders": [{"id": i, "x": x, "y0": 103.7, "y10": 73.2, "color": c} for i, x, c in SLIDERS]
        + [{"id": i, "x": x, "y0": 250.5, "y10": 230.6, "color": "orange", "short": True}
           for i, x in BENDER_SLIDERS],
        "switches": [{"id": i, "x": x, "ys": ys, "legends": lg, "side": side}
                     for i, x, ys, lg, side, _ in SWITCHES],
        "mini": [{"id": i, "y": y, "xs": xs, "legends": lg, "label": label}
                 for i, y, xs, lg, label in MINIS],
        "knobs": [{"id": i, "x": x, "y": y, "r": r, "kind": k, "steps": s}
                  for i, x, y, r, k, s, _ in KNOBS],
        "buttons": [{"id": i, "x": x, "y": BUTTON_Y, "led": [x, BUTTON_LED_Y]} for i, x, _ in BUTTONS],
        "power": POWER,
        "rateLed": RATE_LED,
        "bender": BENDER,
        "jacks": JACKS,
        "keyboard": keyboard(),
        "knobAngles": KNOB_ANGLES,
    }
    sprites = {}
    for name in ["cap", "swcap", "knob", "nub", "lever", "button", "power", "led"]:
        entry = {"size": SPRITE_SIZES[name]}
        if name == "knob":
            entry.update({"frames": KNOB_FRAMES, "cols": KNOB_COLS, "radiusMm": KNOB_RADIUS_MM})
        if name == "lever":
            entry.update({"frames": LEVER_FRAMES, "cols": LEVER_COLS,
                          "degPerFrame": LEVER_DEG_PER_FRAME})
        entry["anchorX"] = SPRITE_SIZES[name] * 0.5
        entry["anchorY"] = anchor_y(name)
        sprites[name] = entry
    keys = []
    for note, black, x0, x1 in KEYS_PX:
        y0, y1 = BLACK_Y_PX if black else WHITE_Y_PX
        keys.append({"note": note, "black": black, "hull": hull(x0, x1, y0, y1)})
    return {
        "background": {"width": WIDTH, "height": HEIGHT, "pxmm": PXMM, "x0": X0, "y0": Y0,
                       "cosT": COS_T, "sinT": SIN_T},
        "theta": THETA,
        "whiteTop": WHITE_TOP,
        "blackTop": BLACK_TOP,
        "keyBottom": KEY_BOTTOM,
        "layout": layout,
        "sprites": sprites,
        "keys": {"crop": CROP, "keys": keys},
    }
