#!/usr/bin/env python3
"""Writes the seed inputs of FuzzItemNameCompose: a 20-byte header (type, options, quantity, item
flags, unit value, price, extra value) and code words, covering every recipe shape and the words
whose parameters lie outside their tables."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "ItemNameCompose")


def word(code, p=0, b=0, end=False, cls=0):
    return (cls << 30) | (code << 20) | ((1 << 19) if end else 0) | ((p & 0x3FF) << 8) | (b & 0xFF)


def naming(index, kind, code=7):
    return (code << 20) | (index << 1) | (1 if kind == "suffix" else 0) | ((1 << 17) if kind == "inscription" else 0)


def seed(name, words, type_=2, options=0xFF, quantity=1, flags=0, unit=0, price=0, value=0):
    header = struct.pack("<BHHIIII", type_, options, quantity, flags, unit, price, value)[:20]
    header = header.ljust(20, b"\0")
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(header + b"".join(struct.pack("<I", w & 0xFFFFFFFF) for w in words))


os.makedirs(OUT, exist_ok=True)
seed("empty", [])
seed("lines", [word(528, 0, 15), word(530, 0, 10, True), word(1, 3, 9), word(514, 0, 7, True), word(527, 0x3FF)])
seed("naming", [naming(0, "prefix", 595), naming(1, "suffix"), word(542, 3, 2, True), naming(9, "suffix"),
                word(650, 6, 3), naming(0, "inscription"), word(589, 1)], flags=0x10000010)
seed("tiered", [word(620, 0, 4, True), word(629, 5, 2, True), word(622, 3, 0, True), word(625, 3, 2, True),
                word(627, 4)], type_=7)
seed("skills", [(600 << 20) | 10, (601 << 20) | 2, word(0, end=True), (638 << 20) | (2 << 16) | 10,
                word(579, 3, 6), (578 << 20) | 10])
seed("damage", [naming(9, "prefix"), word(587, 2), word(633, 46, 7), word(634, 9, 5, True), word(584, 1, 1),
                word(584, 9, 5)], flags=0x20000)
seed("outside", [word(1, 51, 1), word(14, 60, 1), word(8, 12), word(589, 14), word(650, 7, 1), word(633, 1023, 2),
                 word(635, 6), word(636, 1), word(637, 1), word(641, 1), word(529, 14), word(631, 9, 1),
                 word(645, 9), (632 << 20) | 356, word(603, 46), word(606, 10), word(611, 13), word(615, 1, 11),
                 word(609, 5), (600 << 20) | 0x3FFFF, naming(0xFFFF, "prefix"), word(644, 0, 4), word(542, 51, 1)],
     type_=5, options=0x7FF)
seed("opening", [word(17, 1)], type_=11, flags=0x800000 | (2 << 26) | 0x200000 | 0x4002, unit=1500, price=999,
     quantity=3)
seed("type17", [word(528, 0, 5)], type_=17)
seed("wide", [0xFFFFFFFF, 0xC0080000, 0x3FF00000 | 0x7FFFF, word(513, 0, 4), word(6, 12, 0, False, 2)] * 12,
     type_=255, options=0xFFFF, quantity=0xFFFF, flags=0xFFFFFFFF, unit=0xFFFFFFFF, price=0xFFFFFFFF,
     value=0xFFFFFF)
