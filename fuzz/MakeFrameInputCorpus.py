#!/usr/bin/env python3
"""Writes the seed inputs of FuzzFrameInput: records of an event selector byte, a length byte and
the payload, covering keys, characters, mouse presses and moves, the wheel, touches and
input-method compositions, and the gamepad cursor's motion, clicks and flicks."""
import os
import struct
import sys

EVENTS = [3, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 29, 30, 31, 32, 33, 34, 44, 45, 46, 11, 12, 13, 14, 15]


def rec(event, payload):
    return bytes([EVENTS.index(event), len(payload)]) + payload


def key(event, k, repeat=0, mods=0):
    return rec(event, struct.pack("<III", k, repeat, mods))


def mouse(event, button, x, y, held, extra=0):
    return rec(event, struct.pack("<IIffII", button, extra, x, y, held, 0))


def touch(event, slot, x, y):
    return rec(event, struct.pack("<IffII", slot, x, y, 0, 0))


def composition(text, attrs, trailing_extra=0):
    t = text.encode("utf-16-le")
    words = struct.pack("<9I", 1, 2, 3, 4, 5, attrs, len(t), attrs * 12, len(t) + attrs * 12 + trailing_extra)
    return rec(24, words + t + bytes(attrs * 12))


SEEDS = {
    "keys": key(26, 66) + rec(3, struct.pack("<HHII", 0x71, 0, 0, 0)) + key(26, 66, 1) + key(27, 66)
    + key(26, 20) + key(27, 20) + key(26, 9) + key(27, 9),
    "mouse": mouse(32, 5, 0.05, 0.05, 0) + mouse(30, 0, 0.05, 0.05, 1) + mouse(32, 5, 0.3, 0.3, 1)
    + mouse(29, 5, 0.01, 0.02, 1) + mouse(33, 0, 0.3, 0.3, 0) + mouse(34, 0, 0.1, 0.1, 0)
    + mouse(30, 3, 0.1, 0.1, 0) + mouse(33, 3, 0.1, 0.1, 0) + mouse(29, 5, 0.01, 0.02, 0),
    "touch": touch(44, 0, 0.3, 0.3) + touch(44, 1, 0.3, 0.3) + touch(45, 0, 0.35, 0.3)
    + touch(46, 0, 0.35, 0.3) + touch(44, 40, 0.1, 0.1) + touch(46, 1, 0.1, 0.1),
    "ime": composition("ab", 2) + composition("x", 1, 5) + rec(21, struct.pack("<4I", 0, 1, 0, 0))
    + rec(16, bytes(40)) + rec(23, struct.pack("<3I", 1, 0, 1)),
    "pad": rec(11, struct.pack("<I", 0)) + rec(14, struct.pack("<II", 0, 4)) + rec(13, struct.pack("<IIff", 0, 1, 0.5, -0.5))
    + rec(15, struct.pack("<II", 0, 4)) + rec(14, struct.pack("<II", 0, 1)) + rec(15, struct.pack("<II", 0, 1))
    + key(26, 1) + rec(14, struct.pack("<II", 0, 3)) + key(27, 1) + rec(15, struct.pack("<II", 0, 3))
    + rec(14, struct.pack("<II", 0, 2)) + rec(12, struct.pack("<I", 0)),
    "padnav": rec(14, struct.pack("<II", 0, 3)) + rec(15, struct.pack("<II", 0, 3))
    + rec(13, struct.pack("<IIff", 0, 0, 1.0, 0.1)) + rec(13, struct.pack("<IIff", 0, 0, 1.0, 0.1))
    + rec(13, struct.pack("<IIff", 0, 0, 0.0, 0.0)) + rec(13, struct.pack("<IIff", 0, 0, 0.0, 0.0))
    + rec(14, struct.pack("<II", 0, 1)) + rec(15, struct.pack("<II", 0, 1)) + rec(14, struct.pack("<II", 0, 16))
    + rec(15, struct.pack("<II", 0, 16)) + rec(14, struct.pack("<II", 0, 14)) + rec(15, struct.pack("<II", 0, 14))
    + rec(13, struct.pack("<IIff", 0, 1, 0.0, -1.0)) + rec(13, struct.pack("<IIff", 0, 0, float("nan"), 0.5))
    + rec(13, struct.pack("<IIff", 0, 0, float("inf"), 0.5)) + mouse(32, 5, 0.2, 0.2, 0)
    + rec(14, struct.pack("<II", 0, 3)),
    "empty": b"",
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "FrameInput")
os.makedirs(out, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
