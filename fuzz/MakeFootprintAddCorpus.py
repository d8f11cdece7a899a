#!/usr/bin/env python3
"""Writes the seed inputs of FuzzFootprintAdd: 64 height steps, then 16-byte foot contacts."""
import math
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "FootprintAdd")
os.makedirs(HERE, exist_ok=True)


def heights(kind):
    if kind == "flat":
        return bytes(64)
    if kind == "slope":
        return bytes(((i % 8) * 3 - 12) & 0xFF for i in range(64))
    return bytes((int(40 * math.sin(i * 0.7)) & 0xFF) for i in range(64))


def step(x, y, angle=0, scale=1.0, foot=2, surface=4, plane=0, kind=0):
    return struct.pack("<BBBBHHHHI", kind, foot, surface, plane, x, y, angle & 0xFFFF, int(scale * 3276.75), 0)


def raw(x, y, facing, foot=0, surface=4, kind=1):
    return struct.pack("<BBBBfff", kind, foot, surface, 0, x, y, facing)


def seed(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# A walk across tile lines and diagonals, drawing now and then.
seed("walk", heights("slope") + b"".join(step(30000 + 40 * i, 31000 + 25 * i, 1000 * i, 1.0, i & 3,
                                                 kind=2 if i % 7 == 0 else 4) for i in range(60)))
# One cell filled past its ring.
seed("ring", heights("hills") + b"".join(step(32000 + 40 * (i % 60), 32000 + 200 * (i // 60), 300 * i)
                                         for i in range(240)))
# Large and tiny models, refused surfaces and planes.
seed("scales", heights("hills") + step(20000, 20000, 0, 20.0) + step(40000, 40000, 9000, 0.01) +
     step(41000, 40000, 0, 1.0, surface=8) + step(42000, 40000, 0, 1.0, surface=40) +
     step(43000, 40000, 0, 1.0, plane=3) + step(0, 0, 0, 1.0) + step(65535, 65535, 0, 1.0))
# Raw floats: NaN, infinities, huge values, a zero facing.
nan = float("nan")
inf = float("inf")
seed("floats", heights("flat") + raw(nan, 0, 1) + raw(inf, 100, 1) + raw(100, -inf, 1) + raw(3e38, 3e38, 1) +
     raw(100, 100, 0) + raw(200, 200, nan) + raw(300, 300, 20.0) + raw(400, 400, -19.5))
