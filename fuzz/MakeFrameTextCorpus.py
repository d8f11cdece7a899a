#!/usr/bin/env python3
# Writes the seed inputs of FuzzFrameText: a 16-byte header (options, flags, width, height, x0, y0,
# pen x, pen y; 16-bit little-endian) followed by UTF-16LE text.
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "FrameText")
os.makedirs(out, exist_ok=True)
seeds = {
    "words": (0, 0, 80, 100, 0, 0, 0, 0, "hello world, two words and more"),
    "feeds": (0x08, 0x01, 200, 60, 5, 5, 0, 0, "ab\n\ncd\nef"),
    "kinsoku": (0x01, 0, 30, 200, 0, 0, 0, 0, "あいう。えお「かき」ーく"),
    "pen": (0x02, 0x8000, 50, 90, 0, 0, 20, -16, "abcdefg hij"),
    "zero-width": (0x04, 0x48, 0, 0, 0, 0, 0, 0, "ab cd\tef"),
    "single": (0x10, 0x10, 35, 14, 0, 0, 0, 0, "a\U0001F600b cut here"),
    "tall": (0, 0, 10, 4000, 0, 0, 0, 0, "a " * 300),
}
for name, (opt, flags, w, h, x0, y0, px, py, text) in seeds.items():
    data = struct.pack("<HHHHhhhh", opt, flags, w, h, x0, y0, px, py) + text.encode("utf-16-le")
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
