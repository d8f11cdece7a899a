#!/usr/bin/env python3
"""Writes the seed corpus of FuzzAtex: small ATEX and ATTX files that reach every part of the reader
(each FourCC, every coded section, run codes of every length, terrain borders, several levels, a
level cut short). Run it from anywhere; it rewrites the files in FuzzAtex/ beside this script."""

import os
import random
import struct

CLEAR, ALPHA4, ALPHA8, COLOR, TERRAIN = 0x01, 0x02, 0x04, 0x08, 0x10


class Bits:
    """Fields most significant bit first, into dwords filled from bit 31 down."""

    def __init__(self):
        self.dwords = []
        self.count = 0

    def put(self, value, bits):
        for i in reversed(range(bits)):
            if self.count % 32 == 0:
                self.dwords.append(0)
            self.dwords[-1] |= ((value >> i) & 1) << (31 - self.count % 32)
            self.count += 1

    def run(self, blocks):
        if blocks == 1:
            self.put(1, 1)
        elif blocks == 18:
            self.put(1, 2)
        else:
            self.put(0, 2)
            self.put(17 - blocks, 4)

    def runs(self, blocks, kind, kind_bits):
        """Codes blocks of one kind in runs, using every run length on the way."""
        length = 1
        while blocks > 0:
            n = min(length, blocks)
            self.run(n)
            self.put(kind, kind_bits)
            blocks -= n
            length = length % 18 + 1


def level(flags, bits, raw):
    stream = bits.dwords if bits else []
    body = b"".join(struct.pack("<I", d) for d in stream + raw)
    return struct.pack("<II", 8 + len(body), flags) + body


def header(signature, fourcc, width, height):
    return signature + fourcc + struct.pack("<HH", width, height)


def blocks(width, height):
    return ((width + 3) // 4) * ((height + 3) // 4)


def raw_dwords(rng, count):
    return [rng.getrandbits(32) for _ in range(count)]


def main():
    rng = random.Random(19)
    out = {}

    # Every FourCC as plain planes, full chain of 8 x 8.
    for fourcc in [b"DXT1", b"DXT2", b"DXT3", b"DXT4", b"DXT5", b"DXTA", b"DXTL", b"DXTN"]:
        per_block = 2 if fourcc in (b"DXT1", b"DXTA") else 4
        data = header(b"ATEX", fourcc, 8, 8)
        for n in range(4):
            side = max(1, 8 >> n)
            data += level(0, None, raw_dwords(rng, blocks(side, side) * per_block))
        out["planes_" + fourcc.decode().lower() + ".atex"] = data

    # DXT1: clear blocks, then one colour, then planes for the rest.
    bits = Bits()
    bits.runs(8, 1, 1)
    bits.runs(8, 0, 1)
    bits.put(0x336699, 24)
    bits.runs(4, 1, 1)
    bits.runs(4, 0, 1)
    out["dxt1_clear_color.atex"] = header(b"ATEX", b"DXT1", 16, 16) + level(CLEAR | COLOR, bits, raw_dwords(rng, 8))

    # DXT3: 4-bit alpha kinds 1 and 2, and a colour section.
    bits = Bits()
    bits.put(0xA, 4)
    bits.runs(2, 0b10, 2)
    bits.runs(2, 0b11, 2)
    bits.put(0xFFFFFF, 24)
    bits.runs(4, 1, 1)
    out["dxt3_alpha4.atex"] = header(b"ATEX", b"DXT3", 16, 4) + level(ALPHA4 | COLOR, bits, [])

    # DXT5 and DXTL: 8-bit alpha over two levels.
    for fourcc in (b"DXT5", b"DXTL"):
        data = header(b"ATEX", fourcc, 16, 8)
        bits = Bits()
        bits.put(0x80, 8)
        bits.runs(3, 0b11, 2)
        bits.runs(2, 0b10, 2)
        bits.runs(3, 0, 1)
        bits.put(0x102030, 24)
        bits.runs(8, 1, 1)
        data += level(ALPHA8 | COLOR, bits, raw_dwords(rng, 6))
        data += level(0, None, raw_dwords(rng, 8))
        out[fourcc.decode().lower() + "_alpha8.atex"] = data

    # ATTX terrain: the interior coded in long runs, the borders rebuilt by the reader.
    interior = 56 * 56
    bits = Bits()
    bits.put(0x7, 4)
    bits.runs(interior, 0b11, 2)
    bits.put(0x808080, 24)
    bits.runs(interior - 40, 1, 1)
    bits.runs(40, 0, 1)
    out["terrain.attx"] = header(b"ATTX", b"DXT3", 256, 256) + level(ALPHA4 | COLOR | TERRAIN, bits,
                                                                    raw_dwords(rng, 80))

    # A stream and planes that run past the level, and a level of a longer chain.
    bits = Bits()
    bits.put(0x55, 8)
    out["truncated.atex"] = header(b"ATEX", b"DXT5", 32, 32) + level(ALPHA8 | COLOR, bits, [])
    out["one_level.atex"] = header(b"ATEX", b"DXT1", 32, 16) + level(0, None, raw_dwords(rng, 64))

    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "FuzzAtex")
    os.makedirs(folder, exist_ok=True)
    for name, data in sorted(out.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
