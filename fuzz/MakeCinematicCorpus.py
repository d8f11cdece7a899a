#!/usr/bin/env python3
"""Writes the seed corpora of FuzzCinematicScript (scripts: camera moves, look-at tokens, actions of
every kind, key groups that repeat, a cut-off statement) and FuzzCinematicCli (deciphered server
streams, byte 0 the chunk size less one: a script streamed, bound, started, played and ended; and
the same messages without a script)."""
import os
import struct

from MakeMsgStreamCorpus import msg, u16, u32, wide

base = os.path.dirname(os.path.abspath(__file__))


def u8(v):
    return struct.pack("<B", v)


def st(kind, track, ms, body=b"", key=None):
    head = u8(kind) + (u8(key) if key is not None else b"")
    return head + u8(track) + u32(ms) + body


def text(t):
    return t.encode("utf-16-le") + b"\0\0"


CAMERA = (st(23, 1, 0, u16(300) + u16(170) + u8(20) + u8(0))
          + st(23, 1, 2000, u16(500) + u16(0xFF56) + u8(0xEC) + u8(0x2A))
          + st(24, 1, 3000, u8(0x12)) + st(25, 1, 0, u8(60) + u8(0)) + st(26, 1, 1000, u8(8))
          + st(29, 1, 0, u8(1) + u8(8)) + st(30, 1, 500, u8(3) + u8(0x10)) + st(31, 1, 900, u8(3) + u8(1) + u8(2))
          + st(32, 1, 1200, u8(0)) + st(33, 1, 1500, u8(2)))
TOKENS = u8(9) + u8(3) + u32(100) + u32(200) + u8(8) + u8(4) + u32(1) + u32(2) + u32(0xFFFFFFFD)
ACTIONS = (st(1, 1, 4000, u32(0)) + st(10, 1, 0, u16(500)) + st(12, 1, 0, u16(500) + u8(3))
           + st(13, 1, 0, u8(2) + u8(50) + u16(100)) + st(15, 1, 0, u32(1) + u32(77) + u8(50))
           + st(17, 1, 0, u32(3) + u32(77) + u8(100)) + st(19, 1, 0, u32(1) + u32(78) + u8(100))
           + st(20, 1, 0, u16(1) + u16(2) + u16(500)) + st(21, 1, 0, u8(1) + u32(10))
           + st(22, 1, 0, u8(1) + u8(2) + u32(10)) + st(27, 1, 0, u32(1)) + st(28, 1, 100)
           + st(34, 1, 0, text("\u0105") + u8(3)) + st(37, 1, 0, u32(1) + u8(50) + u16(300))
           + st(40, 1, 0, u32(1) + text("\u0105")) + st(41, 1, 0, u32(1) + text("\u0105") + text("\u0106"))
           + st(44, 1, 0, u32(1) + u8(1)) + st(52, 1, 0, u32(1) + u32(5) + u32(0))
           + st(57, 1, 0, u32(1) + u32(5) + u8(50)) + st(76, 1, 0, text("\u0105") + text("\u0106") + u16(900))
           + st(84, 1, 0, u8(10) + u8(20)) + st(86, 1, 0, u8(10) + u8(20) + u8(3)) + st(89, 1, 0, u8(1)))
GROUP = (st(10, 1, 100, u16(100), key=5) + st(90, 1, 200, u8(3), key=5) + st(90, 1, 0, u8(2), key=5))

SCRIPTS = {
    "camera": b"\0" + TOKENS + CAMERA,
    "actions": b"\0" + TOKENS + ACTIONS,
    "group": b"\1" + GROUP,
    "cut": b"\0" + st(28, 0, 1500) + b"\x1c\x00\xdc",
    "empty": b"",
    # Found by fuzzing: two repeats in one key group, each scheduling 255 more levels of the group.
    "regress-doubling": bytes.fromhex("010a5b050000010064005a0501c8000000035a05dc00040800dc2dfd00000000fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffe0002"),
}


def chunks(script):
    out = b""
    for at in range(0, len(script), 1024):
        part = script[at:at + 1024]
        out += msg(260, u16(len(part)) + part)
    return out + msg(260, u16(0))


STREAMS = {
    "play": chunks(b"\0" + TOKENS + CAMERA + ACTIONS) + msg(258, u32(1) + u16(7) + wide("\u0105"))
    + msg(259) + msg(256, u8(1)) + msg(255, u8(1) + u8(3)) + msg(261),
    "noscript": msg(256, u8(1)) + msg(258, u32(1) + u16(7) + wide("")) + msg(259) + msg(261) + msg(254)
    + msg(255, u8(1) + u8(2)),
    "begin": msg(257, u8(1)) + msg(254) + msg(257, u8(0)) + chunks(b"\1" + GROUP) + msg(259),
}


def write(folder, name, data):
    os.makedirs(os.path.join(base, folder), exist_ok=True)
    with open(os.path.join(base, folder, name), "wb") as f:
        f.write(data)


for name, script in SCRIPTS.items():
    write("CinematicScript", name, script)
for name, stream in STREAMS.items():
    write("CinematicCli", name, b"\x3f" + stream)
