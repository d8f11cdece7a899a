#!/usr/bin/env python3
"""Writes the seed corpus of FuzzTradeGuildGadgetRecv: deciphered server streams of the trade and
gadget clients' messages (byte 0 the chunk size less one): a trade opened, offered, answered,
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


STREAMS = {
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
        msg(268, u32(1)),
    ]),
}


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
for name, stream in STREAMS.items():
    write(name + "-whole", u8(255) + stream)
    write(name + "-7", u8(6) + stream)
