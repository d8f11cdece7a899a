#!/usr/bin/env python3
"""Writes the seed corpus of FuzzItemClientRecv: deciphered server streams of the item client's
messages (byte 0 the chunk size less one): an inventory with carried, equipment and storage bags,
items created, detailed, placed, moved, swapped, equipped and set, bags removed and re-added,
inventories destroyed with their items inside, assignments, market rows and hostile values."""
import os
import struct

from MakeMsgStreamCorpus import msg, u16, u32, wide

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ItemCli")


def u8(v):
    return struct.pack("<B", v)


def f32(v):
    return struct.pack("<f", v)


INV = 7


def inventory(inv=INV, not_own=0):
    return msg(324, u16(inv) + u8(not_own))


def bag(btype, slot, bag_id, size, item=0, inv=INV):
    return msg(319, u16(inv) + u8(btype) + u8(slot) + u16(bag_id) + u8(size) + u32(item))


def create(item, file_id=100, itype=2, flags=0, mid=350):
    return msg(mid, u32(item) + u32(file_id) + u8(itype) + u8(0) + u16(0) + u16(0) + u8(0) + u32(flags) + u32(10))


def details(item, codes=(), def_id=5, quantity=1, name="\u0108\u0101"):
    return msg(352, u32(item) + u32(def_id) + u32(quantity) + wide(name) + u8(len(codes))
               + b"".join(u32(c) for c in codes))


def place(item, bag_id, slot, inv=INV, mid=318):
    return msg(mid, u16(inv) + u32(item) + u16(bag_id) + u8(slot))


def item(item_id, itype=2, flags=0):
    return create(item_id, itype=itype, flags=flags) + details(item_id)


SETUP = inventory() + bag(1, 0, 50, 6) + bag(2, 0, 60, 9) + bag(4, 7, 70, 4) + b"".join(item(i) for i in range(1, 7))

STREAMS = {
    "places": SETUP + b"".join([
        place(1, 50, 0), place(2, 50, 1), place(3, 60, 0), place(4, 60, 1), place(5, 70, 2),
        msg(327, u16(INV) + u8(1) + u32(3) + u32(4)), msg(328, u16(INV) + u8(1)),
        place(1, 70, 3, mid=331), msg(338, u16(INV) + u32(2) + u32(5)), msg(333, u16(INV) + u32(4)),
        msg(337, u16(INV) + u32(6)), msg(349, u32(0) + u32(3)), msg(323, u16(INV) + u16(50)),
        msg(329, u16(INV) + u16(50) + u8(1)), msg(320, u16(INV) + u32(500)), msg(335, u16(INV) + u32(20)),
    ]),
    "bags": SETUP + b"".join([
        item(20, itype=3), bag(1, 1, 55, 3, 20), place(1, 55, 2), msg(334, u16(INV) + u16(55)),
        bag(1, 2, 55, 4, 20), msg(332, u16(INV) + u8(0) + u8(3)), msg(332, u16(INV) + u8(3) + u8(4)),
        item(21, itype=3), msg(326, u16(INV) + u8(4) + u16(56) + u8(5) + u32(21)),
        msg(339, u16(INV) + u32(21) + u16(50) + u8(5)), msg(322, u16(INV)), inventory(),
        bag(1, 0, 50, 2), msg(325, u16(INV)),
    ]),
    "replace": SETUP + b"".join([
        place(1, 50, 0), msg(343, u32(1) + u32(2) + u32(3) + u32(4)), msg(344, u8(2) + u8(9)),
        create(1, mid=351), create(2, 0x80000200, mid=350), msg(315, u32(2) + u32(600)),
        msg(313, u32(2) + u32(4)), msg(314, u32(2) + wide("Name")), msg(341, u32(2) + u32(9)),
        msg(342, u32(2)), msg(312, u32(3) + u8(2) + wide("a") + wide("b") + wide("") + wide("d")),
        msg(309, u32(2) + u16(4) + f32(0.0)), msg(309, u32(3) + u16(4) + f32(2.0)),
        msg(345, u32(3) + u16(5)), msg(316, u8(1) + u32(3)),
    ]),
    "hostile": SETUP + b"".join([
        place(1, 50, 6), place(1, 50, 0), place(2, 50, 0), create(0xFFFFFFFF), create(9, 0),
        bag(1, 5, 80, 2), bag(2, 0, 81, 1), bag(9, 0, 82, 2), bag(1, 1, 50, 2),
        msg(327, u16(INV) + u8(4) + u32(1) + u32(0)), msg(332, u16(INV) + u8(3) + u8(0)),
        details(3, codes=[0xC0000000]), details(3, name="\u0001"), msg(344, u8(6) + u8(0)),
        msg(309, u32(3) + u16(1) + f32(float("inf"))), msg(309, u32(3) + u16(1) + f32(-1.0)),
        msg(312, u32(33) + u8(0) + wide("") + wide("") + wide("") + wide("")),
    ]),
}


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
for name, stream in STREAMS.items():
    write(name + "-whole", u8(255) + stream)
    write(name + "-7", u8(6) + stream)
