#!/usr/bin/env python3
"""Draws the country screens' spinner and vignette and writes their two GUI styles, for both density folders.

  <density>/spinner.png          32 x 32 (100percent), 64 x 64 (200percent): a white ring with a gap, fading toward
                                 the gap, on a transparent background.
  <density>/vignette.png         256 x 256 / 512 x 512: black whose opacity grows from clear at the centre to dark at
                                 the edges; drawn stretched over the whole screen.
  <density>/LabelStyle.json      the name-and-continent label.
  <density>/InputFieldStyle.json the two-letter code field.

Plain Python: the PNGs are written with zlib and struct, so nothing needs installing.
"""

import argparse
import json
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from pngwrite import write_png  # noqa: E402

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
DENSITIES = {"100percent": 1, "200percent": 2}
SUPERSAMPLES = 4  # per axis, for smooth edges


def render(size, coverage):
    """Rows of white-or-black RGBA pixels; `coverage(x, y)` gives (grey, alpha) for a point in 0..1 units."""
    rows = []
    step = 1.0 / SUPERSAMPLES
    for py in range(size):
        row = bytearray()
        for px in range(size):
            grey_sum = 0.0
            alpha_sum = 0.0
            for sy in range(SUPERSAMPLES):
                for sx in range(SUPERSAMPLES):
                    x = (px + (sx + 0.5) * step) / size
                    y = (py + (sy + 0.5) * step) / size
                    grey, alpha = coverage(x, y)
                    grey_sum += grey * alpha
                    alpha_sum += alpha
            samples = SUPERSAMPLES * SUPERSAMPLES
            alpha = alpha_sum / samples
            grey = grey_sum / alpha_sum if alpha_sum > 0 else 0.0
            g = round(grey * 255)
            row += bytes((g, g, g, round(alpha * 255)))
        rows.append(bytes(row))
    return rows


def spinner_coverage(x, y):
    # Ring between radius 0.30 and 0.44 of the image, centred; a 60 degree gap at the top, and the ring's
    # opacity rising clockwise from the gap so that turning it reads as motion.
    dx, dy = x - 0.5, y - 0.5
    radius = math.hypot(dx, dy)
    if radius < 0.30 or radius > 0.44:
        return 1.0, 0.0
    angle = math.degrees(math.atan2(dx, -dy)) % 360.0  # 0 at the top, clockwise
    gap = 60.0
    if angle < gap / 2 or angle > 360.0 - gap / 2:
        return 1.0, 0.0
    along = (angle - gap / 2) / (360.0 - gap)
    return 1.0, 0.25 + 0.75 * along


def vignette_coverage(x, y):
    # Clear inside 45 % of the half-size, then a smoothstep to 85 % black at the edge midpoints and beyond.
    radius = math.hypot(x - 0.5, y - 0.5) / 0.5
    t = min(max((radius - 0.45) / (1.0 - 0.45), 0.0), 1.0)
    return 0.0, 0.85 * t * t * (3.0 - 2.0 * t)


def label_style(scale):
    return {
        "name": "LabelStyle",
        "fontSize": 16 * scale,
        "fontStyle": "Bold",
        "textColor": [1.0, 1.0, 1.0, 1.0],
        "alignment": "MiddleLeft",
        "backgroundColor": [0.0, 0.0, 0.0, 0.0],
        "padding": {"left": 4 * scale, "right": 4 * scale, "top": 2 * scale, "bottom": 2 * scale},
        "wordWrap": False,
    }


def input_field_style(scale):
    return {
        "name": "InputFieldStyle",
        "fontSize": 24 * scale,
        "fontStyle": "Bold",
        "textColor": [0.1, 0.1, 0.1, 1.0],
        "alignment": "MiddleCenter",
        "backgroundColor": [1.0, 1.0, 1.0, 0.9],
        "padding": {"left": 2 * scale, "right": 2 * scale, "top": 2 * scale, "bottom": 2 * scale},
        "wordWrap": False,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--resources", type=Path, default=ROOT / "resources")
    args = parser.parse_args()

    for folder, scale in DENSITIES.items():
        out_dir = args.resources / folder
        out_dir.mkdir(parents=True, exist_ok=True)
        spinner = 32 * scale
        write_png(out_dir / "spinner.png", spinner, spinner, render(spinner, spinner_coverage))
        vignette = 256 * scale
        write_png(out_dir / "vignette.png", vignette, vignette, render(vignette, vignette_coverage))
        for style in (label_style(scale), input_field_style(scale)):
            text = json.dumps(style, indent=2) + "\n"
            (out_dir / f"{style['name']}.json").write_text(text, encoding="utf-8")
        print(f"wrote spinner, vignette and styles to {out_dir}")


if __name__ == "__main__":
    main()
