#!/usr/bin/env python3
"""Writes the seed inputs of FuzzPrefBlob: current and older account and character blobs."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "PrefBlob")
os.makedirs(here, exist_ok=True)


def record(tag, body):
    return tag.encode() + struct.pack("<H", len(body)) + body


def bits(ids, n):
    out = bytearray(n)
    for i in ids:
        out[i // 8] |= 1 << (i % 8)
    return bytes(out)


flags = bytes([16]) + bits([5, 22, 108], 16) + bits([22], 16)
keys = struct.pack("<HHHHH", 2, 3, 55, 116, 7)
strings = bytes([4]) + "abc\0".encode("utf-16-le")
# Values of data ids 33 (8 bits: 100) and 40 (4 bits: 2), least significant bit first.
stream = (1 | (100 << 2)) | ((0 | (2 << 2)) << 10)
values = bytes([6]) + bits([33, 40], 6) + struct.pack("<H", stream)
window = bytes([0x01 | 0x02 | 0x20 | 0x40, 5, 10, 6, 12])
windows = bytes([14]) + bits([10], 14) + window

seeds = {
    "account8": struct.pack("<H", 8) + record("f", flags) + record("K", keys) + record("s", strings)
    + record("v", values) + record("w", windows),
    "account8-unknown": struct.pack("<H", 8) + record("x", b"\1\2\3") + record("k", bytes([1, 4, 9])),
    "account3": struct.pack("<H", 3) + b"f" + bytes([2]) + struct.pack("<HH", 0x20, 0x20) + b"w" + windows,
    "account1": struct.pack("<H", 1) + b"f" + struct.pack("<H", 8) + b"k" + bytes([1, 4, 9]),
    "character5": struct.pack("<H", 5) + record("f", bytes([8]) + bits([11, 49], 8) + bits([49], 8)),
    "character2": struct.pack("<H", 2) + bytes([5, 7, 8]),
    "character4": struct.pack("<H", 4) + b"f" + struct.pack("<HH", 0x38, 0x38) + b"k" + bytes([0]) + b"w" + windows,
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
