#!/usr/bin/env python3
"""Writes the seed inputs of FuzzUiDistrict: twelve words of districts, status, account, language
and preferences, then twenty district counts."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "UiDistrict")
os.makedirs(HERE, exist_ok=True)


def seed(name, current, shown, status, account, ui, prefs, counts):
    words = list(current) + list(shown) + [status, account, ui, prefs]
    data = struct.pack("<12I", *[w & 0xFFFFFFFF for w in words])
    data += struct.pack("<20I", *(list(counts) + [0] * (20 - len(counts))))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


NONE = (883, 7, 18, -1)
seed("first-visit", (7, 2, 0, 1), NONE, 0, 2, 0, 0, [])
seed("counted", (7, 2, 3, 5), (7, 2, 3, 4), 1, 2, 0, 0, [3, 0, 0, 2])
seed("international", (7, -2, 0, 1), NONE, 1, 0, 3, (2 << 16) | 3, [1])
seed("international-map", (7, -2, 0, 2), NONE, 0, 0, 0x100, 0, [])
seed("huge-counts", (7, 2, 0, 0xFFFFFFFF), (7, 1, 12, 70000), 2, 2, 12, 0xFFFFFFFF, [0xFFFFFFFF] * 20)
seed("lone-territory", (7, 5, 0, 1), NONE, 1, 5, 0, 0, [0])
# Found by fuzzing: a full count with the shown district in another territory adds one more
# numbered entry, of that territory.
seed("shown-beyond-a-full-count", (7, 5, 0x2600, 0), (7, 2, 3, 5), 7, 2, 3, 0, [0] * 8 + [0xFFFF])
