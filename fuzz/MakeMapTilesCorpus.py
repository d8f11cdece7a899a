#!/usr/bin/env python3
"""Writes the seed corpus of FuzzMapTiles: pictures of whole and partial tiles and blocks, exact and
short data, and an empty one."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "MapTiles")


def picture(w, h, extra=0):
    n = (w + 3) // 4 * ((h + 3) // 4) * 8 + extra
    return struct.pack("<2H", w, h) + bytes((i * 37) % 251 for i in range(max(n, 0)))


SEEDS = {
    "one-tile-row": picture(256, 4),
    "partial-across": picture(264, 4),
    "partial-down": picture(4, 264),
    "odd-blocks": picture(5, 3),
    "short": picture(260, 8, -1),
    "empty": picture(0, 0),
}

os.makedirs(here, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
