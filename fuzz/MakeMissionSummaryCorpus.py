#!/usr/bin/env python3
"""Writes the seed corpus of FuzzMissionSummary: character summaries of versions 3 to 8 with zero to
five items, and records one byte short or with too many items."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "MissionSummary")


def record(version, count, appearance=0x00700000, flags=0x3FFFF, count_byte=None):
    b = struct.pack("<HHII", version, 0x1234, 0x6E657762, appearance)
    if version == 3:
        b += struct.pack("<I", 0xDEADBEEF)
    b += struct.pack("<IIII", 1, 2, 3, 4)
    if version != 3:
        b += struct.pack("<I", flags)
    b += struct.pack("<B", count if count_byte is None else count_byte)
    if version != 3:
        b += struct.pack("<I", 0)
    for i in range(count):
        b += struct.pack("<HH", 100 + i, 200 + i)
        if version >= 6:
            b += struct.pack("<B", 30 + i)
    return b


SEEDS = {}
for version in range(3, 9):
    for count in (0, 2, 5):
        SEEDS["v%d-n%d" % (version, count)] = record(version, count)
    SEEDS["v%d-short" % version] = record(version, 2)[:-1]
    SEEDS["v%d-six" % version] = record(version, 5, count_byte=6)
SEEDS["v9"] = record(8, 0)[:0] + struct.pack("<H", 9) + record(8, 0)[2:]
SEEDS["one-byte"] = b"\x00"
SEEDS["eight-bytes"] = struct.pack("<Q", 0x0030000000000000)

os.makedirs(here, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
