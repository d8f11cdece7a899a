#!/usr/bin/env python3
"""Writes the seed corpus of FuzzBookFeatRecv: byte 0 the chunk size less one, byte 1 the client of
each chunk (two bits a step: 0 the item client, 1 the mission client, 2 the character client), then
deciphered server streams: books of each type with their page records, opened, loose pages placed
and removed, changed masks (some past the book's pages, some of books the table does not serve);
feat pages of records; the character's feat to show (message 131, kind 2)."""
import os
import struct

from MakeMsgStreamCorpus import msg, u16, u32, wide

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "BookFeat")

CODED = "\u0110"


def u8(v):
    return struct.pack("<B", v)


def code(cid, value):
    return (cid & 0x3FF) << 20 | ((value >> 8) & 0x3FF) << 8 | (value & 0xFF)


def create(item, item_type):
    return msg(350, u32(item) + u32(0x2F0001) + u8(item_type) + u8(0) + u16(0) + u16(0) + u8(0) + u32(0) + u32(10))


def details(item, codes=(), def_id=5, quantity=1, name="\u0108\u0101"):
    return msg(352, u32(item) + u32(def_id) + u32(quantity) + wide(name) + u8(len(codes))
               + b"".join(u32(c) for c in codes))


def book(item, number, mask, slot):
    return create(item, 43) + details(item, [code(647, number), code(648, mask)]) + msg(318, u16(12) + u32(item) + u16(50) + u8(slot))


def page(number, index, texts):
    return msg(312, u32(number) + u8(index) + b"".join(wide(t) for t in texts))


ITEMS = b"".join([
    msg(324, u16(12) + u8(0)),
    msg(319, u16(12) + u8(1) + u8(0) + u16(50) + u8(20) + u32(0)),
    book(40, 0, 0x1, 0), book(41, 4, 0x3, 1), book(42, 3, 0x1, 2), book(43, 1, 0, 3),
    create(44, 2) + details(44, def_id=0x6002) + msg(318, u16(12) + u32(44) + u16(50) + u8(4)),
    page(0, 0, [CODED, CODED, CODED, CODED]), page(0, 2, [CODED, "", "\u0001\u0002", ""]),
    msg(311, u32(40) + u32(0)), msg(311, u32(41) + u32(7)), msg(311, u32(42) + u32(0)), msg(311, u32(43) + u32(0)),
    msg(311, u32(40) + u32(0)),
    details(40, [code(647, 0), code(648, 0x3FFFF)]),
    details(40, [code(647, 5), code(648, 1)]),
    details(40, [code(647, 33), code(648, 1)]),
    details(40, [code(647, 200), code(648, 1)]),
    msg(311, u32(40) + u32(0)),
    msg(333, u16(12) + u32(44)),
    msg(310, u32(9)),
    msg(311, u32(999) + u32(0)),
])

FEATS = b"".join([
    msg(402, u16(2) + u8(1) + u8(0) + u8(0) + u32(1000) + wide(CODED) + u8(2) + wide("Ann") + wide("Bob")),
    msg(402, u16(2) + u8(0) + u8(0) + u8(3) + u32(700) + wide("") + u8(0)),
    msg(402, u16(2) + u8(1) + u8(0) + u8(200) + u32(5) + wide("\u0001x") + u8(9)
        + b"".join(wide("N%d" % i) for i in range(9))),
    msg(403, u16(2) + u8(0)),
    msg(402, u16(2) + u8(0) + u8(7) + u8(0) + u32(1) + wide(CODED) + u8(0)),
    msg(403, u16(2) + u8(7)),
    msg(403, u16(13) + u8(0)),
])

CHARACTER = b"".join([
    msg(131, u32(0) + u8(2) + u32(2)),
    msg(131, u32(0) + u8(2) + u32(13)),
    msg(131, u32(0) + u8(2) + u32(0xFFFFFFFF)),
])


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
write("items-whole", u8(255) + u8(0x00) + ITEMS)
write("feats-whole", u8(255) + u8(0x55) + FEATS)
write("character-then-feats", u8(31) + u8(0x56) + CHARACTER + FEATS)
write("items-7", u8(6) + u8(0x00) + ITEMS)
write("mixed", u8(63) + u8(0x64) + ITEMS[:300] + CHARACTER + FEATS)
