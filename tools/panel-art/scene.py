"""POV-Ray scenes of the instrument and of its moving parts.

The camera is orthographic and looks at the panel tilted by THETA degrees, at
PXMM pixels per mm, so a scene point lands exactly where geometry.px/py put it.
A camera for any pixel window of the photograph is made by window_camera(),
so the keys-down picture and every sprite cell line up with the body.
"""

import os
import subprocess

import geometry as g

HERE = os.path.dirname(os.path.abspath(__file__))

# Direction towards the key light (panel coordinates: left, back, up) and its spread.
LIGHT_DIR = (-0.45, -0.42, 0.79)
LIGHT_DIST = 3000.0
LIGHT_SIZE = 1300.0


def pv(x, y, z):
    """Panel point to scene vector text."""
    return f"<{x:.5f}, {z:.5f}, {-y:.5f}>"


def window_camera(left, top, w, h, origin=(0.0, 0.0)):
    """Camera seeing photograph pixels [left, left + w) x [top, top + h).

    origin shifts the panel so a part modelled at (0, 0) can be framed as if it
    stood at origin (sprites use it to put their anchor on the cell)."""
    cx = left + w / 2.0
    cy = top + h / 2.0
    x = cx / g.PXMM + g.X0 - origin[0]
    y = cy / (g.PXMM * g.COS_T) + g.Y0 - origin[1]
    d = 2000.0
    loc = pv(x, y + d * g.SIN_T, d * g.COS_T)
    return (f"camera {{ orthographic location {loc}\n"
            f"  direction <0, {-g.COS_T:.12f}, {g.SIN_T:.12f}>\n"
            f"  right <{w / g.PXMM:.9f}, 0, 0>\n"
            f"  up <0, {g.SIN_T * h / g.PXMM:.9f}, {g.COS_T * h / g.PXMM:.9f}> }}\n")


def lights(centre=(285.0, 155.0), key=1.0, fill=0.32, shadows=True):
    lx, ly, lz = LIGHT_DIR
    n = (lx * lx + ly * ly + lz * lz) ** 0.5
    pos = pv(centre[0] + lx / n * LIGHT_DIST, centre[1] + ly / n * LIGHT_DIST, lz / n * LIGHT_DIST)
    area = f"area_light <{LIGHT_SIZE}, 0, 0>, <0, 0, {LIGHT_SIZE}>, 9, 9 adaptive 0 circular orient"
    s = (f"light_source {{ {pos} color rgb {key:.3f} {area if shadows else 'shadowless'} }}\n")
    if fill > 0:
        # broad, shadowless fill from the front so nothing falls to black
        s += (f"light_source {{ {pv(centre[0] + 600, centre[1] + 2500, 1800)} color rgb {fill:.3f} "
              f"shadowless }}\n")
    return s


HEADER = """#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 6 }
#include "parts.inc"
// the studio around the instrument: seen only in reflections
sphere { 0, 100000 hollow no_image no_shadow
  texture { pigment { gradient y scale 200000 translate -100000 * y
    color_map { [0 rgb 0.03] [0.5 rgb 0.25] [0.75 rgb 0.6] [1 rgb 0.95] } }
    finish { ambient 0 diffuse 0 emission 1 } } }
"""


def body_shell(cuts, well, depth, kb):
    """The body: a core cut into strips (so every ray meets only the cuts of
    its strip), with rounded edges and corners wrapped around it.

    cuts are (scene text, x0, x1) of the holes; well is the key well's text."""
    W, H = g.PANEL_SIZE
    R = 2.2
    z0 = -depth - 1
    ext = [((x0 - 0.5, x1 + 0.5), c) for c, x0, x1 in cuts]
    # strip boundaries every ~30 mm where no cut crosses
    bounds = [R]
    x = R
    while x < W - R - 1:
        t = min(x + 30.0, W - R)
        while any(a < t < b for (a, b), _ in ext) and t < W - R:
            t += 0.5
        bounds.append(t)
        x = t
    out = []
    for a, b in zip(bounds, bounds[1:]):
        inside = [c for (ea, eb), c in ext if ea < b and eb > a]
        if a < kb["x1"] and b > kb["x0"]:
            inside.append(well)
        core = f"box {{ {pv(a, R, z0)}, {pv(b, H - R, 0)} }}"
        if inside:
            out.append("difference { " + core + "\n  " + "\n  ".join(inside) + "\n  texture { T_Body } }\n")
        else:
            out.append("object { " + core + " texture { T_Body } }\n")
    pieces = []
    # back and front skins with rounded top edges (no front edge over the key well)
    front = [(R, kb["x0"]), (kb["x1"], W - R)]
    for y, spans in ((R, [(R, W - R)]), (H - R, front)):
        ys = (0, R) if y == R else (H - R, H)
        for a, b in spans:
            pieces.append(f"box {{ {pv(a, ys[0], z0)}, {pv(b, ys[1], -R)} }}")
            pieces.append(f"cylinder {{ {pv(a, y, -R)}, {pv(b, y, -R)}, {R} }}")
    # left and right skins with rounded top edges
    for x, xs in ((R, (0, R)), (W - R, (W - R, W))):
        pieces.append(f"box {{ {pv(xs[0], R, z0)}, {pv(xs[1], H - R, -R)} }}")
        pieces.append(f"cylinder {{ {pv(x, R, -R)}, {pv(x, H - R, -R)}, {R} }}")
    for x in (R, W - R):
        for y in (R, H - R):
            pieces.append(f"cylinder {{ {pv(x, y, z0)}, {pv(x, y, -R)}, {R} }}")
            pieces.append(f"sphere {{ {pv(x, y, -R)}, {R} }}")
    out.append("union { " + "\n  ".join(pieces) + " texture { T_Body } }\n")
    return "".join(out)


def body_scene(print_png, held=(), pressed_deg=0.0):
    """The whole instrument: body with its cut-outs, the fixed parts, the keys.

    The keys whose notes are in held are pressed down by pressed_deg at the
    front (black keys a little less), the others stand up."""
    W, H = g.PANEL_SIZE
    depth = 42.0
    s = [HEADER]
    s.append(f"""
#declare T_Body = texture {{
  pigment {{ image_map {{ png "{print_png}" interpolate 2 }}
    rotate x * 90 scale <{W}, 1, {H}> translate <0, 0, {-H}> }}
  normal {{ bumps 0.07 scale 0.12 }}
  finish {{ ambient 0 diffuse 0.78 specular 0.16 roughness 0.035 }}
}}
#declare T_Table = texture {{ pigment {{ rgb 0.018 }} normal {{ granite 0.15 scale 2 }} finish {{ F_Matte }} }}
plane {{ y, {-depth} texture {{ T_Table }} }}
""")
    cuts = []
    # slider slots
    sliders = [(x, 103.7, 73.2) for _, x, _ in g.SLIDERS] + [(x, 250.5, 230.6) for _, x in g.BENDER_SLIDERS]
    for x, y0, y10 in sliders:
        a, b = y10 - 4.6, y0 + 4.6
        cuts.append((f"union {{ box {{ {pv(x - 1.1, a, -8)}, {pv(x + 1.1, b, 1)} }} "
                     f"cylinder {{ {pv(x, a, -8)}, {pv(x, a, 1)}, 1.1 }} "
                     f"cylinder {{ {pv(x, b, -8)}, {pv(x, b, 1)}, 1.1 }} texture {{ T_Hole }} }}",
                     x - 1.1, x + 1.1))
    # lever switch slots
    for _, x, ys, *_ in g.SWITCHES:
        a, b = ys[0] - 3.2, ys[-1] + 3.2
        cuts.append((f"union {{ box {{ {pv(x - 1.5, a, -8)}, {pv(x + 1.5, b, 1)} }} "
                     f"cylinder {{ {pv(x, a, -8)}, {pv(x, a, 1)}, 1.5 }} "
                     f"cylinder {{ {pv(x, b, -8)}, {pv(x, b, 1)}, 1.5 }} texture {{ T_Hole }} }}",
                     x - 1.5, x + 1.5))
    # bender well
    cx, cy, w, h = g.BENDER["cx"], g.BENDER["cy"], g.BENDER["w"], g.BENDER["h"]
    r = h / 2
    cuts.append((f"union {{ box {{ {pv(cx - w / 2 + r, cy - r, -12)}, {pv(cx + w / 2 - r, cy + r, 1)} }} "
                 f"cylinder {{ {pv(cx - w / 2 + r, cy, -12)}, {pv(cx - w / 2 + r, cy, 1)}, {r} }} "
                 f"cylinder {{ {pv(cx + w / 2 - r, cy, -12)}, {pv(cx + w / 2 - r, cy, 1)}, {r} }} "
                 f"texture {{ T_Hole }} }}", cx - w / 2, cx + w / 2))
    # jack holes
    for j in g.JACKS:
        cuts.append((f"cylinder {{ {pv(j['x'], j['y'], -20)}, {pv(j['x'], j['y'], 1)}, 3.15 texture {{ T_Hole }} }}",
                     j["x"] - 3.15, j["x"] + 3.15))
    # key well, open at the front
    kb = g.keyboard()
    well = (f"box {{ {pv(kb['x0'], g.KEY_BACK, -depth - 1)}, {pv(kb['x1'], H + 5, 1)} "
            f"texture {{ pigment {{ rgb 0.03 }} finish {{ F_Matte }} }} }}")
    s.append(body_shell(cuts, well, depth, kb))
    # felt strip along the back wall of the key well, and the key bed
    s.append(f"box {{ {pv(kb['x0'], g.KEY_BACK - 0.01, -0.4)}, {pv(kb['x1'], g.KEY_BACK + 0.6, g.KEY_BOTTOM)} "
             f"texture {{ T_Felt }} }}\n")
    s.append(f"box {{ {pv(kb['x0'], g.KEY_BACK - 30, -depth)}, {pv(kb['x1'], H, g.KEY_BOTTOM - 14)} "
             f"texture {{ pigment {{ rgb 0.035 }} finish {{ F_Matte }} }} }}\n")
    blacks = [k for k in kb["keys"] if k["black"]]
    for k in kb["keys"]:
        deg = pressed_deg if k["note"] in held else 0.0
        if k["black"]:
            s.append(f"BlackKey({k['x0']}, {k['x1']}, {g.KEY_BACK}, {g.BLACK_FRONT}, {g.BLACK_TOP}, "
                     f"{g.WHITE_TOP - 0.5}, {deg * 0.9:.3f})\n")
        else:
            x0, x1 = k["x0"] + 0.02, k["x1"] - 0.02
            # slots for the black keys beside it, a little wider than their stems
            cl = max([b["x1"] + 0.1 for b in blacks if b["x0"] < x0 < b["x1"]], default=x0)
            cr = min([b["x0"] - 0.1 for b in blacks if b["x0"] < x1 < b["x1"]], default=x1)
            s.append(f"WhiteKey({x0}, {x1}, {g.KEY_BACK}, {g.WHITE_FRONT}, "
                     f"{g.WHITE_TOP}, {deg:.3f}, {cl}, {cr}, {g.BLACK_FRONT + 1.3:.2f})\n")
    # bender well floor and fixed parts on the panel
    s.append(f"box {{ {pv(cx - w / 2, cy - r, -12)}, {pv(cx + w / 2, cy + r, -6)} texture {{ T_Felt }} }}\n")
    for _, x, _ in g.BUTTONS:
        s.append(f"object {{ Button(3.4) translate {pv(x, g.BUTTON_Y, 0)} }}\n")
        s.append(f"object {{ Led translate {pv(x, g.BUTTON_LED_Y, 0)} }}\n")
    s.append(f"object {{ PowerButton(1.6) translate {pv(g.POWER['x'], g.POWER['y'], 0)} }}\n")
    s.append(f"object {{ Led translate {pv(*g.POWER['led'], 0)} }}\n")
    s.append(f"object {{ Led translate {pv(*g.RATE_LED, 0)} }}\n")
    for j in g.JACKS:
        s.append(f"object {{ Jack({j['d']}) translate {pv(j['x'], j['y'], 0)} }}\n")
    for _, y, xs, *_ in g.MINIS:
        a, b = xs[0] - 4.0, xs[-1] + 4.0
        s.append(f"difference {{ object {{ Round_Box({pv(a, y - 2.9, -1)}, {pv(b, y + 2.9, 0.9)}, 0.5, no) }} "
                 f"box {{ {pv(xs[0] - 1.0, y - 0.75, -3)}, {pv(xs[-1] + 1.0, y + 0.75, 2)} texture {{ T_Hole }} }} "
                 f"texture {{ T_Black }} }}\n")
        # the slot's dark floor, just above the panel
        s.append(f"box {{ {pv(xs[0] - 1.0, y - 0.8, -0.5)}, {pv(xs[-1] + 1.0, y + 0.8, 0.05)} texture {{ T_Hole }} }}\n")
    return "".join(s)


def sprite_scene(part, size, backset, shadow_pass=False):
    """A part alone at the panel origin, framed as its sprite cell.

    The colour pass has no ground (transparent around the part); the shadow
    pass shows a white ground that the part, invisible itself, shadows."""
    anchor_y = size * 0.5 + backset * g.COS_T * g.PXMM
    # the cell centre is the anchor moved up: a window centred there
    left = -size * 0.5
    top = -anchor_y
    s = [HEADER]
    s.append(window_camera(g.px(0) + left, g.py(0) + top, size, size))
    if shadow_pass:
        s.append(lights(centre=(0, 0), key=1.0, fill=0.0))
        s.append("plane { y, 0 texture { pigment { rgb 1 } finish { ambient 0 diffuse 1 } } }\n")
        s.append(f"object {{ {part} no_image no_reflection }}\n")
    else:
        s.append(lights(centre=(0, 0)))
        s.append(f"object {{ {part} }}\n")
    return "".join(s)


def render(pov_text, out_png, w, h, work, alpha=False, aa=0.2, extra=()):
    os.makedirs(work, exist_ok=True)
    name = os.path.splitext(os.path.basename(out_png))[0]
    pov_file = os.path.join(work, name + ".pov")
    with open(pov_file, "w") as f:
        f.write(pov_text)
    cmd = ["povray", f"+I{pov_file}", f"+O{out_png}", f"+W{w}", f"+H{h}", f"+L{HERE}", "-D", "-V",
           "+FN8", f"+A{aa}", "+AM2", "+R2", "-J", "-GA"]
    if alpha:
        cmd.append("+UA")
    cmd += list(extra)
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"povray failed for {pov_file}:\n{r.stdout[-3000:]}")
