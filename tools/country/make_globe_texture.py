#!/usr/bin/env python3
"""Draws resources/globe/earth.png, the country screen's globe: the land of Natural Earth (1:50m) on the sea, in
an equirectangular picture (longitude -180..180 left to right, latitude 90..-90 top to bottom), with a faint grid
every 30 degrees.

Input: npm `world-atlas` 2.0.2 (`land-50m.json`, TopoJSON of Natural Earth's land; `npm install` in this folder).
Sources and licences are listed in resources/README.md.

  python3 tools/country/make_globe_texture.py [--width 2048]
"""

import argparse
import json
import math
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE.parent))
from pngwrite import RGB, png_bytes  # noqa: E402

SOURCE = HERE / "node_modules" / "world-atlas" / "land-50m.json"
OUTPUT = ROOT / "resources" / "globe" / "earth.png"

SEA_NEAR = (38, 92, 156)     # shallow-looking sea by the coasts
SEA_FAR = (18, 52, 110)      # open sea
GRID = (120, 150, 190)       # lines of latitude and longitude over the sea
ICE = (236, 240, 244)


def decode_arcs(topology):
    """The arcs in degrees: TopoJSON stores them quantised and delta-encoded."""
    (sx, sy), (tx, ty) = topology["transform"]["scale"], topology["transform"]["translate"]
    arcs = []
    for arc in topology["arcs"]:
        x = y = 0
        points = []
        for dx, dy in arc:
            x += dx
            y += dy
            points.append((x * sx + tx, y * sy + ty))
        arcs.append(points)
    return arcs


def rings(topology, arcs):
    """Every ring of the land polygons as a list of (lng, lat)."""
    def ring_of(indices):
        points = []
        for index in indices:
            arc = arcs[index] if index >= 0 else list(reversed(arcs[~index]))
            points.extend(arc if not points else arc[1:])
        return points

    for geometry in topology["objects"]["land"]["geometries"]:
        polygons = geometry["arcs"] if geometry["type"] == "MultiPolygon" else [geometry["arcs"]]
        for polygon in polygons:
            for ring in polygon:
                yield ring_of(ring)


def land_mask(all_rings, width, height):
    """Rows of 0/1: land where a pixel's centre lies inside an odd number of rings (even-odd rule, which the land's
    outer rings and lake holes both follow). Rings that cross the antimeridian are unwrapped into one continuous
    stretch of longitude first; a ring round a pole (Antarctica) is closed along the pole. Each ring fills its own
    spans, shifted by a turn either way, and the spans of all rings are combined by exclusive or."""
    mask = [bytearray(width) for _ in range(height)]
    for ring in all_rings:
        points = [ring[0]]
        offset = 0.0
        for (x0, _), (x1, y1) in zip(ring, ring[1:]):
            if x1 - x0 > 180.0:
                offset -= 360.0
            elif x1 - x0 < -180.0:
                offset += 360.0
            points.append((x1 + offset, y1))
        closing = points[-1][0] - points[0][0]
        if abs(closing) > 180.0:
            pole = -90.0 if sum(y for _, y in points) < 0 else 90.0
            points += [(points[-1][0], pole), (points[0][0], pole)]
        crossings = {}
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            r0 = (90.0 - y0) / 180.0 * height - 0.5
            r1 = (90.0 - y1) / 180.0 * height - 0.5
            if r0 == r1:
                continue
            # Pixel rows whose centre lies in [min, max) of the edge's rows.
            for row in range(max(0, math.ceil(min(r0, r1))), min(height, math.ceil(max(r0, r1)))):
                t = (row - r0) / (r1 - r0)
                crossings.setdefault(row, []).append((x0 + (x1 - x0) * t + 180.0) / 360.0 * width - 0.5)
        for row, xs in crossings.items():
            xs.sort()
            line = mask[row]
            for a, b in zip(xs[0::2], xs[1::2]):
                for shift in (-width, 0, width):
                    start = max(0, math.ceil(a + shift))
                    end = min(width - 1, math.floor(b + shift))
                    for column in range(start, end + 1):
                        line[column] ^= 1
    return mask


def land_colour(lat, shade):
    """Green in the tropics and mid-latitudes, drier toward 25-35 degrees, grey-green toward the poles, ice beyond."""
    polar = abs(lat)
    if polar > 66.0 + 4.0 * shade:
        return ICE
    dry = max(0.0, 1.0 - abs(polar - 27.0) / 12.0)
    cold = max(0.0, (polar - 45.0) / 25.0)
    r = 60 + 110 * dry + 60 * cold
    g = 120 + 40 * dry + 40 * cold
    b = 60 + 40 * dry + 70 * cold
    k = 0.9 + 0.2 * shade
    return tuple(max(0, min(255, int(c * k))) for c in (r, g, b))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--width", type=int, default=2048, help="picture width in pixels (height: half of it)")
    parser.add_argument("--output", type=Path, default=OUTPUT)
    args = parser.parse_args()
    if args.width < 64 or args.width % 2:
        sys.exit("--width must be an even number of pixels, 64 or more")
    if not SOURCE.exists():
        sys.exit(f"{SOURCE} is missing: run `npm install` in {HERE}")
    width, height = args.width, args.width // 2
    topology = json.loads(SOURCE.read_text(encoding="utf-8"))
    mask = land_mask(list(rings(topology, decode_arcs(topology))), width, height)

    # Sea: lighter within a few pixels of land (a cheap distance by two passes of a row and column spread).
    near = [bytearray(row) for row in mask]
    spread = max(2, width // 512)
    for _ in range(spread):
        grown = [bytearray(row) for row in near]
        for y in range(height):
            for x in range(width):
                if near[y][x]:
                    continue
                if near[y][x - 1] or near[y][(x + 1) % width] or (y and near[y - 1][x]) or (
                        y + 1 < height and near[y + 1][x]):
                    grown[y][x] = 1
        near = grown

    rows = []
    step = width / 360.0
    for y in range(height):
        lat = 90.0 - (y + 0.5) * 180.0 / height
        row = bytearray()
        for x in range(width):
            lng = -180.0 + (x + 0.5) * 360.0 / width
            shade = ((x * 7 + y * 13) % 17) / 17.0  # a little texture, the same every run
            if mask[y][x]:
                colour = land_colour(lat, shade)
            else:
                colour = SEA_NEAR if near[y][x] else SEA_FAR
                on_grid = min(abs(lat) % 30.0, 30.0 - abs(lat) % 30.0) * step < 0.6 or \
                    min(abs(lng) % 30.0, 30.0 - abs(lng) % 30.0) * step < 0.6
                if on_grid:
                    colour = GRID
            row += bytes(colour)
        rows.append(bytes(row))
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_bytes(png_bytes(width, height, rows, RGB))
    land = sum(sum(row) for row in mask) / (width * height)
    print(f"wrote {args.output} ({width} x {height}, land {land:.1%} of the picture)")


if __name__ == "__main__":
    main()
