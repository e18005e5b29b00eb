"""Sprite sheets of the moving parts.

Each cell is two renders of the part framed so its anchor lands on the cell's
anchor: a colour pass with a transparent background, and a shadow pass in which
the invisible part shadows a white ground. The shadow becomes a black layer
under the part, with a small contact shadow right at its foot, so the sprite
sits on the body photograph the way the part sits on the panel.
"""

import glob
import os

import numpy as np
from PIL import Image, ImageFilter

import geometry as g
import scene

KEY_SHARE = 0.6  # how much of the panel's light comes from the key light


def _compose(colour, shadow_img):
    rgba = np.asarray(colour.convert("RGBA"), dtype=np.float32) / 255.0
    lum = np.asarray(shadow_img.convert("L"), dtype=np.float32) / 255.0
    size = lum.shape[0]
    lit = np.percentile(lum, 99.0)
    cast = np.clip(1.0 - lum / max(lit, 1e-3), 0.0, 1.0) * KEY_SHARE
    # contact shadow: the part's own footprint, blurred, darkens the panel at its foot
    a_img = Image.fromarray((rgba[..., 3] * 255).astype(np.uint8))
    foot = np.asarray(a_img.filter(ImageFilter.GaussianBlur(size / 60.0 + 1.0)),
                      dtype=np.float32) / 255.0 * 0.45
    shadow = np.maximum(cast, foot)
    # nothing may reach the cell border
    yy, xx = np.mgrid[0:size, 0:size]
    edge = np.minimum.reduce([xx, yy, size - 1 - xx, size - 1 - yy]).astype(np.float32)
    shadow *= np.clip((edge - 1.0) / 4.0, 0.0, 1.0)
    a = rgba[..., 3]
    out_a = a + shadow * (1.0 - a)
    out_rgb = rgba[..., :3] * a[..., None] / np.maximum(out_a, 1e-6)[..., None]
    out = np.dstack([out_rgb, out_a])
    return Image.fromarray(np.clip(out * 255.0 + 0.5, 0, 255).astype(np.uint8), "RGBA")


def render_cells(name, part, frames, work):
    """Render frames of a part (its text may use `clock`, the frame number)."""
    size = g.SPRITE_SIZES[name]
    back = g.SPRITE_BACKSET[name]
    cells = []
    for pass_name, shadow in (("c", False), ("s", True)):
        text = scene.sprite_scene(part, size, back, shadow_pass=shadow)
        out = os.path.join(work, f"{name}_{pass_name}.png")
        extra = []
        if frames > 1:
            extra = ["+KFI0", f"+KFF{frames - 1}", "+KI0", f"+KF{frames - 1}"]
        scene.render(text, out, size, size, work, alpha=not shadow, aa=0.05, extra=extra)
        if frames > 1:
            files = sorted(glob.glob(os.path.join(work, f"{name}_{pass_name}[0-9]*.png")))
            assert len(files) == frames, (name, len(files))
            cells.append([Image.open(f) for f in files])
        else:
            cells.append([Image.open(out)])
    return [_compose(c, s) for c, s in zip(*cells)]


def sheet(cells, size, cols):
    rows = (len(cells) + cols - 1) // cols
    img = Image.new("RGBA", (size * cols, size * rows), (0, 0, 0, 0))
    for i, c in enumerate(cells):
        img.paste(c, ((i % cols) * size, (i // cols) * size))
    return img


def led_on(size=42):
    """A lit LED: a hot core in a red lens, and the light it spills around it."""
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float32)
    c = (size - 1) / 2.0
    r = np.hypot(xx - c, yy - c)
    lens = 1.6 * g.PXMM
    inside = np.clip(lens + 0.5 - r, 0.0, 1.0)
    t = np.clip(r / lens, 0.0, 1.0)
    core = np.exp(-(r / (lens * 0.45)) ** 2)
    rgb_lens = np.stack([np.full_like(r, 1.0), 0.16 + 0.75 * core, 0.08 + 0.62 * core], -1)
    rgb_lens *= (1.0 - 0.25 * t ** 2)[..., None]
    # a small specular glint at the upper left of the dome
    glint = np.exp(-(((xx - c + lens * 0.35) ** 2 + (yy - c + lens * 0.4) ** 2) / (lens * 0.18) ** 2))
    rgb_lens = np.clip(rgb_lens + glint[..., None] * 0.6, 0.0, 1.0)
    glow_a = 0.55 * np.exp(-((r - lens) / (lens * 0.9)) ** 2) * (r > lens)
    glow_a *= np.clip((c - 1.0 - r) / 3.0, 0.0, 1.0)
    rgb_glow = np.stack([np.full_like(r, 1.0), np.full_like(r, 0.2), np.full_like(r, 0.1)], -1)
    a = inside + glow_a * (1.0 - inside)
    rgb = (rgb_lens * inside[..., None] + rgb_glow * (glow_a * (1.0 - inside))[..., None]) / \
        np.maximum(a, 1e-6)[..., None]
    out = np.dstack([rgb, a])
    return Image.fromarray(np.clip(out * 255.0 + 0.5, 0, 255).astype(np.uint8), "RGBA")


def all_sprites(work):
    """The nine sheets, by file name."""
    out = {}
    out["cap_green.png"] = render_cells("cap", "SliderCap(<0.10, 0.42, 0.17>)", 1, work + "/capg")[0]
    out["cap_orange.png"] = render_cells("cap", "SliderCap(<0.95, 0.33, 0.04>)", 1, work + "/capo")[0]
    out["swcap_yellow.png"] = render_cells("swcap", "SwitchCap()", 1, work + "/swcap")[0]
    step = 360.0 / g.KNOB_FRAMES
    knob = render_cells("knob", f"Knob(clock * {step})", g.KNOB_FRAMES, work + "/knob")
    out["knob.png"] = sheet(knob, g.SPRITE_SIZES["knob"], g.KNOB_COLS)
    out["nub.png"] = render_cells("nub", "Nub()", 1, work + "/nub")[0]
    lever = render_cells("lever", f"object {{ Lever((clock - 10) * {g.LEVER_DEG_PER_FRAME}) clipped_by {{ plane {{ -y, 0 }} }} }}", g.LEVER_FRAMES,
                         work + "/lever")
    out["lever.png"] = sheet(lever, g.SPRITE_SIZES["lever"], g.LEVER_COLS)
    out["button_down.png"] = render_cells("button", "Button(0.9)", 1, work + "/button")[0]
    out["power_down.png"] = render_cells("power", "PowerButton(4.6)", 1, work + "/power")[0]
    out["led_on.png"] = led_on(g.SPRITE_SIZES["led"])
    return out
