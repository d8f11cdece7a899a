#!/usr/bin/env python3
"""Writes the seed corpus of FuzzTradeGuildGadgetRecv: deciphered server streams of the trade,
guild and gadget clients' messages (byte 0 the chunk size less one): a trade opened, offered, answered,
cancelled and completed; gadget definitions, texts, long texts and prop and agent messages; and
hostile values."""
import os
import struct

from MakeMsgStreamCorpus import msg, u16, u32, wide

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "TradeGadgetCli")


def u8(v):
    return struct.pack("<B", v)


def definition(index, name="Lever", flags=0):
    return msg(263, u32(index) + u32(700) + u32(flags) + u8(100) + wide(name))


def key(first):
    return bytes([first]) + b"\0" * 14 + b"\xa5"


CAPE = u8(1) + u8(2) + u8(3) + u8(4) + u8(5) + u16(600) + u8(7)


def info(gid, first, status=20, faction=1, points=10, flags=0):
    return msg(288, u16(gid) + key(first) + wide("Guild") + wide("TAG") + u8(status) + CAPE + u8(faction)
               + u32(points) + u8(flags))


def member(name, rank, presence=1):
    return msg(295, wide(name) + wide("") + wide("Third") + wide("Text") + u32(9) + u32(30) + u32(0x20002)
               + u32(presence) + u8(rank))


def invite(first, kind):
    return msg(291, key(first) + wide("Guild") + wide("TG") + wide("Inviter") + u32(0x30003) + u32(12) + u8(kind))


STREAMS = {
    "guild": b"".join([
        info(3, 3), info(4, 4, faction=1), info(5, 5, faction=0), msg(289, u16(3) + key(3) + wide("Full")
        + wide("T") + u8(45) + u8(2) + CAPE + u8(1) + u32(50) + u32(33) + u32(22) + u32(11) + u8(2)),
        invite(7, 2), invite(8, 1), invite(9, 0), msg(280, u16(3) + key(3) + u8(5)),
        msg(278, u16(4) + key(4) + u8(2) + u32(0x10001)), msg(278, u16(5) + key(5) + u8(1) + u32(0)),
        msg(278, u16(3) + key(3) + u8(3) + u32(0)), msg(279, key(5)), msg(292, key(8) + u8(1)),
        msg(282, u16(300) + u8(1) + u8(0) + u32(5) + wide("Holder") + wide("HD") + CAPE),
        msg(282, u16(100) + u8(1) + u8(2) + u32(5) + wide("Holder") + wide("HD") + CAPE), msg(283, u32(9) + u8(4)),
        member("Ann", 5), member("Bo", 3), member("Cy", 1), msg(296, wide("Bo")), member("Di", 0),
        member("Cy", 4), msg(297, wide("Dee")), msg(299, u32(1) + wide("New")), msg(300, u32(15) + u32(2)),
        msg(301, u8(5)), msg(298, wide("Nobody")), msg(298, wide("Di")), msg(287, u32(0x40004) + wide("Founded")),
        msg(303, wide("Hello") + wide("Ann")), msg(307, u32(5)), msg(307, u32(0)), msg(285, u8(4)),
        msg(286, u16(3) + u32(1)), msg(290, u16(3) + u8(1) + u32(70)), msg(293, u16(3) + u32(8)),
        msg(294, u16(3) + u8(40)), msg(302, u16(250)), msg(304, u16(3) + u32(2)), msg(306, u32(1) + u8(0)),
        msg(308), msg(284), msg(279, key(3)), msg(281), msg(305),
    ]),
    "trade": b"".join([
        msg(5, u32(42)), msg(4, u32(30) + u8(2)), msg(4, u32(31) + u8(1)), msg(3, u32(900)),
        msg(2, u8(0) + u32(6)), msg(6), msg(7), msg(4, u32(30) + u8(2)), msg(8), msg(1, u8(3)),
        msg(1, u8(2)), msg(0, u32(43)), msg(4, u32(5) + u8(1)), msg(9),
    ]),
    "gadget": b"".join([
        definition(2), definition(2, ""), msg(264, u32(3)), definition(0), msg(265, u32(7) + wide("")),
        msg(266, u8(1) + wide("") + u32(4) + u16(5)), msg(267, wide("abc")), msg(267, wide("def")),
        msg(268, u32(9)), msg(268, u32(10)), msg(269, u32(10)), msg(274, u32(10) + u8(3)),
        msg(275, u32(10) + wide("Gate")), msg(276, u32(10) + u32(81)), msg(277, u32(10) + u32(0x21)),
        msg(270, u16(5) + u8(9) + u32(3)), msg(271, u16(5) + u8(0)), msg(271, u16(5) + u8(2)),
        msg(272, u16(5) + u32(0)), msg(273, u16(5) + u32(4) + u32(5)),
    ]),
    "hostile": b"".join([
        msg(1, u8(9)), msg(1, u8(0)), msg(5, u32(1)), msg(1, u8(0)), msg(1, u8(1)), msg(2, u8(3) + u32(1)),
        b"".join(msg(4, u32(i) + u8(1)) for i in range(70)), definition(4096), msg(264, u32(0xFFFFFFFF)),
        msg(270, u16(1) + u8(26) + u32(1)), msg(270, u16(1) + u8(255) + u32(1)), msg(272, u16(1) + u32(77)),
        msg(265, u32(1) + wide("plain")), b"".join(msg(267, wide("x" * 121)) for _ in range(140)),
        msg(268, u32(1)), msg(280, u16(9) + key(9) + u8(5)), msg(285, u8(6)), msg(286, u16(9) + u32(1)),
        msg(288, u16(0) + key(1) + wide("") + wide("") + u8(1) + CAPE + u8(0) + u32(0) + u8(0)),
        member("Ann", 6), msg(301, u8(9)), member("Ann", 1), msg(298, wide("Ann")), invite(1, 3),
        msg(292, key(1) + u8(3)), msg(278, u16(77) + key(77) + u8(3) + u32(0)),
        b"".join(member("M%d" % i, i % 6) for i in range(40)),
    ]),
}


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
for name, stream in STREAMS.items():
    write(name + "-whole", u8(255) + stream)
    write(name + "-7", u8(6) + stream)
