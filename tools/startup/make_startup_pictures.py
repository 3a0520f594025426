#!/usr/bin/env python3
"""Draws the two pictures of the start-up scene.

  resources/startup/bike.png   128 x 80: a bicycle (two wheels, frame, saddle and bars) in white on a
                               transparent background.
  resources/startup/text.png   256 x 32: the words "VELMORA RIDE" in a 5 x 7 block font, white on transparent.

Plain Python: the PNGs are written with zlib and struct, so nothing needs installing.
"""

import argparse
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from pngwrite import write_png  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent.parent
SUPERSAMPLES = 4  # per axis, for smooth edges


def render(width, height, inside):
    """White pixels whose opacity is the share of sub-samples for which `inside(x, y)` holds (pixel units)."""
    rows = []
    step = 1.0 / SUPERSAMPLES
    for py in range(height):
        row = bytearray()
        for px in range(width):
            hits = 0
            for sy in range(SUPERSAMPLES):
                for sx in range(SUPERSAMPLES):
                    if inside(px + (sx + 0.5) * step, py + (sy + 0.5) * step):
                        hits += 1
            row += bytes((255, 255, 255, round(255 * hits / (SUPERSAMPLES * SUPERSAMPLES))))
        rows.append(bytes(row))
    return rows


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def bike(x, y):
    rear, front, radius, rim = (30.0, 56.0), (98.0, 56.0), 20.0, 2.5
    for cx, cy in (rear, front):
        r = math.hypot(x - cx, y - cy)
        if abs(r - radius) <= rim or r <= 2.5:
            return True
    crank, seat, head = (60.0, 56.0), (52.0, 28.0), (88.0, 26.0)
    tubes = [(rear, crank), (crank, seat), (seat, rear), (seat, head), (head, crank), (head, front),
             ((44.0, 24.0), (60.0, 24.0)),  # saddle
             ((84.0, 18.0), (96.0, 18.0)), ((88.0, 26.0), (90.0, 18.0))]  # bars and stem
    return any(segment_distance(x, y, a[0], a[1], b[0], b[1]) <= 2.0 for a, b in tubes)


FONT = {  # 5 x 7, rows top to bottom
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    " ": ["00000"] * 7,
}


def text_picture(words, width, height, cell):
    advance = 6 * cell
    left = (width - (len(words) * advance - cell)) / 2.0
    top = (height - 7 * cell) / 2.0

    def inside(x, y):
        column = int((x - left) // advance)
        if column < 0 or column >= len(words):
            return False
        gx = int((x - left - column * advance) // cell)
        gy = int((y - top) // cell)
        return 0 <= gx < 5 and 0 <= gy < 7 and FONT[words[column]][gy][gx] == "1"

    return inside


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", type=Path, default=ROOT / "resources" / "startup", help="output folder")
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    write_png(args.out / "bike.png", 128, 80, render(128, 80, bike))
    write_png(args.out / "text.png", 256, 32, render(256, 32, text_picture("VELMORA RIDE", 256, 32, 3)))


if __name__ == "__main__":
    main()
