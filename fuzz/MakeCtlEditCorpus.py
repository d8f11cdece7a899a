#!/usr/bin/env python3
"""Writes the seed inputs of FuzzCtlEdit: an edit's styles and limit, then steps (an operation
byte and its operands) that type, edit, paste, select and compose."""
import os
import struct
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "CtlEdit")

def text(s):
    units = s.encode("utf-16-le")
    return bytes([len(units) // 2]) + units

def char(c):
    return bytes([0]) + struct.pack("<H", ord(c))

def key(k, mods=0, index=None):
    keys = [5, 9, 18, 19, 20, 22, 23, 24, 26, 27, 28, 29, 30, 31, 65, 67, 88, 105]
    return bytes([1, keys.index(k), mods])

SEEDS = {
    "typing": struct.pack("<I", 0) + bytes([0]) + b"".join(char(c) for c in "hello world") + key(29) + key(18),
    "limit": struct.pack("<I", 0) + bytes([9]) + b"".join(char(c) for c in "0123456789abc") + key(65, 2) + key(19),
    "words": struct.pack("<I", 0x100000 | 0x2000 | 0xc000) + bytes([0]) + b"".join(char(c) for c in " ab  c\td "),
    "paste": struct.pack("<I", 0) + bytes([5]) + bytes([2]) + text("pasted \U0001F600 text") + bytes([2]) + text("a\tb\nc"),
    "compose": struct.pack("<I", 0x20000) + bytes([0]) + bytes([6, 1, 1]) +
               bytes([4]) + text("ni\x01hao") + bytes([2, 0, 2, 1, 3, 9, 4, 30, 30, 1, 0]) +
               bytes([5, 50, 1, 60]) + bytes([9, 1, 200, 10, 0]),
    "multiline": struct.pack("<I", 0x80000) + bytes([0]) + bytes([7]) + text("L0\nL1\nL2\nL3\nL4\nL5\nL6") +
                 key(26) + key(26) + key(27) + key(28) + key(31) + bytes([11, 0]) + bytes([9, 0, 30, 20, 0]) + key(20),
    "selection": struct.pack("<I", 0x1000000) + bytes([0]) + bytes([7]) + text("secret") + bytes([3, 2, 5]) +
                 key(88, 2) + key(67, 2) + bytes([8, 2]) + bytes([10, 1]) + char("x"),
    # Edits after a composition leave its clause marks within the shorter text.
    "stale": struct.pack("<I", 0x20000) + bytes([0]) + bytes([6, 1, 1]) + bytes([4]) + text("abcdef") +
             bytes([1, 0, 6, 1]) + bytes([6, 6, 1, 0]) + key(18) + key(18) + key(18) + key(65, 2) + key(19),
}

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
