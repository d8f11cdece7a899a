#!/usr/bin/env python3
"""Writes the seed corpus of FuzzHudMission: byte 0 the chunk size less one, byte 1 the client of
each chunk (bit set: the character client), then deciphered server streams of the mission client's
clocks, score timers, progress bars, parties and server texts, and of the character client's quest
notices, completions and summaries."""
import os
import struct

from MakeMsgStreamCorpus import msg, u16, u32, wide

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "HudMission")


def u8(v):
    return struct.pack("<B", v)


def f32(v):
    return struct.pack("<f", v)


CODED = "\u0110"

MISSION = b"".join([
    msg(409, u32(7) + u16(100) + u8(1) + u32(3) + u8(2) + u8(0)),
    msg(384, wide(CODED) + u8(1) + u32(5000) + u32(90000)),
    msg(386, wide(CODED) + u8(0)),
    msg(422, u8(0) + u8(2) + u32(90000) + wide(CODED) + u32(0xFFFF0000) + wide(CODED) + u32(0xFF00FF00) +
        u8(14) + u8(2)),
    msg(422, u8(3) + u8(7) + u32(0) + wide("") + u32(1) + wide(CODED) + u32(2) + u8(11) + u8(0)),
    msg(424, u8(0) + u32(0)),
    msg(425, u8(0) + u32(1000)),
    msg(416, u8(1) + wide(CODED) + wide(CODED) + u8(2) + f32(0.5) + f32(-0.25) + u32(0xFF00FF00) + u32(0xFFFFFFFF)),
    msg(416, u8(2) + wide("") + wide("") + u8(0) + f32(0.0) + f32(1.5) + u32(0) + u32(0)),
    msg(418, u8(1) + u8(1) + f32(0.25) + f32(0.75) + u32(1) + u32(2)),
    msg(419, u8(1) + wide(CODED) + wide("")),
    msg(417, u8(1)),
    msg(418, u8(1) + u8(1) + f32(0.25) + f32(0.75) + u32(1) + u32(2)),
    msg(429, u16(11) + u32(0x100) + u8(1) + u8(1) + u8(1) + wide("Red")),
    msg(429, u16(12) + u32(0x200) + u8(3) + u8(2) + u8(2) + wide("Blue")),
    msg(428, u16(11) + u32(0) + u32(0) + wide("Account")),
    msg(431, wide(CODED)),
    msg(379),
    msg(379),
    msg(423, u8(3)),
    msg(382),
])

CHARACTER = b"".join([
    msg(78, u32(25) + u32(0) + u32(0)),
    msg(108, u32(10) + u32(20) + u32(30)),
    msg(150, u32(1) + u32(2) + u32(5) + u32(6) + u32(7)),
    msg(150, u32(0) + u32(0) + u32(0) + u32(0) + u32(0)),
    msg(152, u8(0) + u32(1) + u32(2) + u32(3)),
    msg(152, u8(1) + u32(9) + u32(8) + u32(7)),
    msg(151, u8(9) + wide(CODED)),
    msg(192, u32(0) + u32(0) + u32(0) + wide(CODED) + wide("")),
    msg(192, u32(1) + u32(2) + u32(0) + wide(CODED) + wide(CODED)),
    msg(61, wide("Name") + wide(CODED) + u8(1) + u32(2)),
])


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
write("mission-whole", u8(255) + u8(0x00) + MISSION)
write("character-whole", u8(255) + u8(0xFF) + CHARACTER)
write("mission-7", u8(6) + u8(0x00) + MISSION)
write("both-whole", u8(255) + u8(0xF0) + MISSION[:250] + CHARACTER)
