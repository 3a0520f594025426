#!/usr/bin/env python3
"""Rasterises one flag PNG per country code into both density folders of the built-in resources.

  resources/100percent/flags/<CC>.png   56 x 42
  resources/200percent/flags/<CC>.png  112 x 84

The flags are flag-icons' 4:3 SVGs (`npm install` in this folder); the Netherlands Antilles ("AN", not in
flag-icons) and the unknown country ("XX") are drawn here, in flags/. Needs rsvg-convert (Debian: librsvg2-bin);
it is a tool for this script only, not for the build.
"""

import argparse
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
from generate_country_table import CODES  # noqa: E402  (the one list of codes)

OWN_FLAGS = HERE / "flags"
FLAG_ICONS = HERE / "node_modules" / "flag-icons" / "flags" / "4x3"
DENSITIES = {"100percent": (56, 42), "200percent": (112, 84)}


def source_svg(code):
    own = OWN_FLAGS / f"{code}.svg"
    if own.exists():
        return own
    return FLAG_ICONS / f"{code.lower()}.svg"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--resources", type=Path, default=ROOT / "resources")
    args = parser.parse_args()

    converter = shutil.which("rsvg-convert")
    if converter is None:
        sys.exit("rsvg-convert not found: apt-get install librsvg2-bin")
    missing = [code for code in CODES if not source_svg(code).exists()]
    if missing:
        sys.exit("no flag source for " + ", ".join(missing) + f" (run `npm install` in {HERE})")

    for folder, (width, height) in DENSITIES.items():
        out_dir = args.resources / folder / "flags"
        out_dir.mkdir(parents=True, exist_ok=True)
        for code in CODES:
            # Fixed size, aspect ratio not kept: every source is 4:3, so this only fixes rounding.
            subprocess.run([converter, "-w", str(width), "-h", str(height), "-f", "png",
                            "-o", str(out_dir / f"{code}.png"), str(source_svg(code))], check=True)
        print(f"wrote {len(CODES)} flags to {out_dir}")


if __name__ == "__main__":
    main()
