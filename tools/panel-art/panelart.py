"""Generates the panel artwork of RQ58 into resources/panel/.

    panelart.py [--out DIR] [--work DIR] [--only NAME,...] [--preview DIR]

Writes ui.json, the three body photographs, the keys-down photograph and the
nine sprite sheets. Everything is rendered from geometry.py, parts.inc and the
printed legends of printlayer.py; the same inputs always give the same bytes.
With --preview, also composes the default panel in each body colour.
"""

import argparse
import json
import os
import shutil
import sys
import time

from PIL import Image, ImageDraw, ImageFilter

import geometry as g
import preview
import printlayer
import scene
import sprites

BODIES = ["grey", "blue", "red"]
KEY_PRESS_DEG = 3.8  # how far a held key tips down: about 11 mm at the front


def _dump(o, indent=0):
    """JSON with every object or array that fits on a line kept on one line."""
    flat = json.dumps(o, separators=(", ", ": "))
    if len(flat) + indent <= 100 or not isinstance(o, (dict, list)) or not o:
        return flat
    pad = " " * (indent + 1)
    if isinstance(o, dict):
        items = [f"{pad}{json.dumps(k)}: {_dump(v, indent + 1)}" for k, v in o.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"
    items = [pad + _dump(v, indent + 1) for v in o]
    return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"


def write_json(path, doc):
    with open(path, "w") as f:
        f.write(_dump(doc) + "\n")


def save_jpeg(img, path):
    img.convert("RGB").save(path, "JPEG", quality=88, subsampling=0, optimize=False)


def save_png(img, path):
    # fixed settings, no timestamps: PIL writes the same bytes for the same pixels
    img.save(path, "PNG", optimize=False, compress_level=9)


def key_passes():
    """The keys held in each render of the keys-down photograph: every other
    white key, the remaining white keys, the black keys. No key is held beside
    another held key, so each one is photographed among keys that are up."""
    keys = g.keyboard()["keys"]
    whites = [k["note"] for k in keys if not k["black"]]
    blacks = [k["note"] for k in keys if k["black"]]
    return [set(whites[0::2]), set(whites[1::2]), set(blacks)]


def keys_down(sheet, work, out_jpg):
    """The keyboard crop with every key held, each key taken from the render in
    which it is held and its neighbours are up, inside its hull (a pixel
    wider, for the edge pixels of the panel's clip). Black keys go over white ones."""
    x0, y0, x1, y1 = g.CROP
    hulls = {k["note"]: (k["black"], k["hull"]) for k in g.build_ui()["keys"]["keys"]}
    shots = []
    for i, held in enumerate(key_passes()):
        out = os.path.join(work, f"keysdown_{i}.png")
        scene.render(scene.body_scene(sheet, held=held, pressed_deg=KEY_PRESS_DEG) +
                     scene.window_camera(x0, y0, x1 - x0, y1 - y0) + scene.lights(),
                     out, x1 - x0, y1 - y0, work)
        shots.append((held, Image.open(out).convert("RGB")))
    photo = shots[-1][1].copy()
    for black in (False, True):
        for held, shot in shots:
            mask = Image.new("L", photo.size, 0)
            draw = ImageDraw.Draw(mask)
            for note in sorted(held):
                if hulls[note][0] == black:
                    draw.polygon([(x - x0, y - y0) for x, y in hulls[note][1]], fill=255)
            photo.paste(shot, (0, 0), mask.filter(ImageFilter.MaxFilter(3)))
    save_jpeg(photo, out_jpg)


def log(msg, t0=[time.time()]):
    print(f"[{time.time() - t0[0]:6.1f}s] {msg}", flush=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.abspath(os.path.join(here, "..", ".."))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=os.path.join(root, "resources", "panel"))
    ap.add_argument("--work", default=os.path.join(root, "build-art", "panel-work"))
    ap.add_argument("--only", default="", help="comma list of: json,bodies,keys,sprites")
    ap.add_argument("--preview", default="", help="folder for the default-panel previews")
    args = ap.parse_args()
    only = set(filter(None, args.only.split(","))) or {"json", "bodies", "keys", "sprites"}
    os.makedirs(args.out, exist_ok=True)
    if os.path.isdir(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)

    if "json" in only:
        write_json(os.path.join(args.out, "ui.json"), g.build_ui())
        log("ui.json")

    if only & {"bodies", "keys"}:
        ink = printlayer.ink_layer()
        log("legends")
        full = (0, 0, g.WIDTH, g.HEIGHT)
        for i, body in enumerate(BODIES):
            if "bodies" not in only and body != "grey":
                continue
            sheet = os.path.join(args.work, f"print_{body}.png")
            printlayer.paint(ink, printlayer.BODY_COLOURS[body], seed=58).save(sheet)
            if "bodies" in only:
                out = os.path.join(args.work, f"bg_{body}.png")
                scene.render(scene.body_scene(sheet) + scene.window_camera(*full) + scene.lights(),
                             out, g.WIDTH, g.HEIGHT, args.work)
                save_jpeg(Image.open(out), os.path.join(args.out, f"bg_{body}.jpg"))
                log(f"bg_{body}.jpg")
            if "keys" in only and body == "grey":
                keys_down(sheet, args.work, os.path.join(args.out, "keysdown.jpg"))
                log("keysdown.jpg")

    if "sprites" in only:
        for name, img in sprites.all_sprites(os.path.join(args.work, "sprites")).items():
            save_png(img, os.path.join(args.out, name))
            log(name)

    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        for body in BODIES:
            path = os.path.join(args.preview, f"preview_{body}.png")
            save_png(preview.compose(args.out, body), path)
            log(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
