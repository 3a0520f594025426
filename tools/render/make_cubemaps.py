#!/usr/bin/env python3
"""Writes the water's fifteen reflection cubemaps as small PNG faces.

Each cubemap is a folder resources/cubemaps/water/cube_NN/ with the faces px, nx, py, ny, pz, nz (32x32 RGB).
Slot NN matches the water slot of the same number: the colours follow that slot's time of day, with the
horizon colour of the slot along the bottom of the side faces, the zenith colour on top (py) and a darker
reflection of the horizon below (ny). Plain Python: zlib and struct only.

Usage: tools/render/make_cubemaps.py [resources folder]   (default: the project's resources/)
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import pngwrite  # noqa: E402

FACE_SIZE = 32
FACES = ("px", "nx", "py", "ny", "pz", "nz")

# Slot: (representative time of day, horizon colour of 255, zenith colour of 255).
SLOTS = [
    ("12:00", (22, 58, 94), (70, 130, 210)),    # 08:00 to 18:00, day
    ("18:30", (0, 48, 97), (40, 70, 140)),      # sunset
    ("19:30", (1, 44, 87), (25, 45, 100)),
    ("20:30", (0, 37, 75), (12, 25, 70)),
    ("21:30", (20, 30, 53), (8, 14, 40)),
    ("22:30", (9, 20, 45), (4, 8, 26)),
    ("23:30", (1, 4, 13), (2, 3, 12)),
    ("00:30", (0, 1, 4), (1, 2, 8)),            # deep night
    ("01:30", (0, 4, 11), (1, 3, 10)),
    ("02:30", (1, 6, 18), (2, 4, 14)),
    ("03:30", (1, 14, 35), (3, 8, 24)),
    ("04:30", (6, 15, 36), (8, 14, 40)),        # first light
    ("05:30", (21, 33, 39), (20, 35, 70)),
    ("06:30", (21, 42, 55), (40, 75, 130)),     # sunrise
    ("07:30", (22, 58, 94), (60, 115, 190)),    # morning
]


def png_bytes(pixels, width, height):
    """An 8-bit RGB PNG of `pixels` (rows of (r, g, b) tuples)."""
    rows = [bytes(channel for pixel in row for channel in pixel) for row in pixels]
    return pngwrite.png_bytes(width, height, rows, pngwrite.RGB)


def blend(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def face_pixels(face, horizon, zenith):
    if face == "py":
        return [[zenith] * FACE_SIZE for _ in range(FACE_SIZE)]
    if face == "ny":
        below = tuple(c // 2 for c in horizon)
        return [[below] * FACE_SIZE for _ in range(FACE_SIZE)]
    # Side faces: zenith at the top row, horizon at the bottom row.
    rows = []
    for y in range(FACE_SIZE):
        rows.append([blend(zenith, horizon, y / (FACE_SIZE - 1))] * FACE_SIZE)
    return rows


def main():
    root = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources"))
    for slot, (_, horizon, zenith) in enumerate(SLOTS):
        folder = os.path.join(root, "cubemaps", "water", "cube_%02d" % slot)
        os.makedirs(folder, exist_ok=True)
        for face in FACES:
            with open(os.path.join(folder, face + ".png"), "wb") as out:
                out.write(png_bytes(face_pixels(face, horizon, zenith), FACE_SIZE, FACE_SIZE))
    print("wrote %d cubemaps under %s" % (len(SLOTS), os.path.join(root, "cubemaps", "water")))


if __name__ == "__main__":
    main()
