#!/usr/bin/env python3
"""Writes the seed corpus of FuzzVendorPages: byte 0 the chunk size less one, byte 1 the client of
each chunk (one bit a step: 0 the item client, 1 the character client), then deciphered server
streams: the player's bags with materials, trophies and components; a trader's record, stock and
quotes with their answers; crafter, collector and unlock records; hero and item unlock lists and a
replacement; items changing and leaving."""
import os
import struct

from MakeMsgStreamCorpus import msg, u16, u32, wide

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "VendorPages")

CODED = "\u0110"


def u8(v):
    return struct.pack("<B", v)


def code(cid, value):
    return (cid & 0x3FF) << 20 | ((value >> 8) & 0x3FF) << 8 | (value & 0xFF)


def create(item, item_type, flags=0, formula=0, scale=0):
    return msg(350, u32(item) + u32(0x2F0001) + u8(item_type) + u8(0) + u16(0) + u16(formula) + u8(scale)
               + u32(flags) + u32(10))


def details(item, codes=(), def_id=5, quantity=1, name="\u0108\u0101"):
    return msg(352, u32(item) + u32(def_id) + u32(quantity) + wide(name) + u8(len(codes))
               + b"".join(u32(c) for c in codes))


def place(item, slot):
    return msg(318, u16(12) + u32(item) + u16(50) + u8(slot))


def words(mid, values, cap):
    return msg(mid, u8(len(values)) + b"".join(u32(v) for v in values))


ITEMS = b"".join([
    msg(324, u16(12) + u8(0)),
    msg(319, u16(12) + u8(1) + u8(0) + u16(50) + u8(40) + u32(0)),
    msg(320, u16(12) + u32(1000)),
    create(40, 11, 0x20) + details(40, [code(592, 2)], quantity=25) + place(40, 0),
    create(41, 11, 0x20) + details(41, [code(592, 38)], def_id=77, quantity=5) + place(41, 1),
    create(42, 8) + details(42, [code(614, 100), code(603, 27)]) + place(42, 2),
    create(43, 2, 0x80000, 3, 2) + details(43) + place(43, 3),
    create(44, 11) + details(44, [], def_id=77, quantity=3) + place(44, 4),
    msg(313, u32(40) + u32(5)),
    msg(313, u32(41) + u32(0)),
    msg(333, u16(12) + u32(44)),
    msg(335, u16(12) + u32(1000)),
])

TRADER = b"".join([
    msg(196, u32(40)),
    msg(205, u8(12) + u32(257) + u8(0) + u8(0)),
    msg(205, u8(13) + u32(11) + u8(10) + u8(0)),
    words(215, [40, 41, 42, 43], 8),
    words(249, [100, 0, 300, 0xFFFFFFFF], 16),
    msg(134, u8(12)),
    msg(247, u32(40) + u32(150)),
    msg(198, u8(12) + u32(10)),
    msg(204, u8(12)),
    msg(198, u8(13) + u32(2)),
])

OTHERS = b"".join([
    words(215, [41, 42, 43], 8),
    msg(202, u8(3) + u32(0x3F800000)),
    words(215, [41, 42, 43], 8),
    msg(197, u8(2) + wide(CODED)),
    msg(195, u8(14) + u32(0)),
    msg(120, u8(0) + u8(3) + u16(1) + u8(1) + u32(0xDEAD) + u32(0xBEEF) + u8(0)
        + u16(99) + u8(2) + u32(0) + u32(0) + u8(1) + u16(1) + u8(200) + u32(1) + u32(2) + u8(1)),
    words(215, [42, 43, 999], 8),
    msg(133, u8(15)),
    msg(206, u32(42) + u32(43)),
    msg(204, u8(14)),
    msg(198, u8(0) + u32(2)),
    msg(204, u8(0)),
])


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
write("items-then-trader", b"\x3f\xf0" + ITEMS + TRADER)
write("trader-whole", b"\xff\xff" + TRADER)
write("others-whole", b"\xff\xff" + OTHERS)
write("mixed", b"\x1f\xaa" + ITEMS + TRADER + OTHERS)
write("items-7", b"\x06\x00" + ITEMS)
