#!/usr/bin/env python3
"""Writes the seed inputs of FuzzProjectileArc: start, end, flight time and frame length (floats),
flags, then terrain heights along the line."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ProjectileArc")
os.makedirs(HERE, exist_ok=True)


def seed(name, start, end, time, frame, flags, heights):
    data = struct.pack("<8fI", *start, *end, time, frame, flags)
    data += struct.pack("<%df" % len(heights), *heights)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


seed("flat", (0, 0, 0), (600, 0, 0), 1.0, 0.016, 0, [0, 0, 0, 0])
seed("hill", (0, 0, 0), (400, 0, 0), 1.0, 0.02, 1, [0, -400, 0])
seed("capped", (0, 0, 0), (400, 0, 0), 0.26, 0.01, 0, [0, -400, 0])
seed("short", (10, 10, -20), (22, 10, -20), 0.1, 0.001, 0, [])
seed("far", (-2500, 0, 0), (2500, 0, 50), 3.0, 0.05, 1, [0, -300, -800, -200, 40])
seed("below-end", (0, 0, 0), (600, 100, 40), 1.5, 0.03, 0, [0, 5, 10])
seed("tiny-time", (0, 0, 0), (300, 0, 0), 1e-20, 0.5, 0, [0, 0])
seed("nan-height", (0, 0, 0), (300, 0, 0), 1.0, 0.02, 0, [0, float("nan"), 0])
seed("nan-end", (0, 0, 0), (float("nan"), 0, 0), 1.0, 0.02, 0, [0, 0])
