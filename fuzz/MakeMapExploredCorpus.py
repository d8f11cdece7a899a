#!/usr/bin/env python3
"""Writes the seed corpus of FuzzMapExplored: explored maps that match their picture and that do
not, rectangles inside, across and outside the tiles, and sample grids with saddles and zeros."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "MapExplored")


def seed(tiles_x, tiles_y, size_log2, match, dims_x, dims_y, rect, words, grid_w, grid_h, values):
    b = bytes([tiles_x, tiles_y, size_log2, 1 if match else 0])
    if not match:
        b += struct.pack("<H", dims_x)
    b += struct.pack("<H", dims_y) + struct.pack("<4H", *rect)
    b += bytes([len(words) // 4]) + b"".join(struct.pack("<I", w) for w in words)
    b += struct.pack("<2f", 40.0, float("nan") if not words else 70.5)  # the point
    b += bytes([1, 1])  # the chunk
    return b + bytes([grid_w, grid_h]) + bytes(v % 5 for v in values)


SEEDS = {
    "matching": seed(2, 2, 4, True, 0, 8, (0, 0, 32, 32), [0xF0F0F0F0, 0xFFFF0000] * 2, 2, 2, [3, 1, 1, 3]),
    "across-tiles": seed(3, 2, 5, True, 0, 16, (12, 20, 70, 40), [0x12345678] * 8, 3, 2, [3, 1, 3, 1, 2, 1]),
    "mismatch": seed(2, 2, 4, False, 7, 8, (0, 0, 32, 32), [0xFFFFFFFF] * 4, 4, 4, [3, 4, 1, 0] * 4),
    "no-map": seed(1, 1, 2, False, 0, 0, (0, 0, 4, 4), [], 0, 0, []),
    "outside": seed(1, 1, 3, True, 0, 2, (600, 600, 690, 690), [1, 2, 3, 4], 5, 1, [3, 2, 1, 2, 3]),
    # Right before left and an empty rectangle, both inside one tile: refused and nothing.
    "inverted": seed(4, 4, 7, True, 0, 128, (348, 0, 311, 32), [0xFFFFFFFF] * 4, 2, 2, [3, 1, 1, 3]),
    "empty": seed(4, 4, 7, True, 0, 128, (300, 8, 300, 40), [0xFFFFFFFF] * 4, 2, 2, [3, 1, 1, 3]),
}

os.makedirs(here, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
