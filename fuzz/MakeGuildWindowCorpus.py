#!/usr/bin/env python3
"""Writes the seed corpus of FuzzGuildWindowRecv: deciphered streams of the guild client's messages
(byte 0 the chunk size less one) that fill every page of the guild window: a guild with members
going on and offline and changing rank, an alliance, invitations of each kind, history, the message
of the day, request replies, then leaving; and the same with hostile values."""
import os
import struct

from MakeMsgStreamCorpus import msg, u16, u32, wide

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "GuildWindow")


def u8(v):
    return struct.pack("<B", v)


def key(first):
    return bytes([first]) + b"\0" * 14 + b"\xa5"


CAPE = u8(1) + u8(2) + u8(3) + u8(4) + u8(5) + u16(600) + u8(7)


def info(gid, first, name="Guild", status=45, faction=1, points=10):
    return msg(288, u16(gid) + key(first) + wide(name) + wide("TAG") + u8(status) + CAPE + u8(faction)
               + u32(points) + u8(0))


def member(name, rank, presence=1, minutes=0):
    return msg(295, wide(name) + wide("") + wide("Third") + wide("") + u32(0) + u32(minutes) + u32(0x20002)
               + u32(presence) + u8(rank))


def invite(first, kind, age=12):
    return msg(291, key(first) + wide("Guild") + wide("TG") + wide("Inviter") + u32(0x30003) + u32(age) + u8(kind))


GUILD = [
    info(3, 3, "Own"), info(4, 4, "Ally"), info(6, 6, "Invited"), msg(280, u16(3) + key(3) + u8(5)),
    msg(285, u8(5)), member("Me", 5), member("Ann", 4, 0, 59), member("Bo", 3, 0, 120), member("Cy", 1),
    member("Gus", 2), msg(287, u32(0x40004) + wide("")), msg(303, wide("Hello") + wide("Ann")),
    msg(278, u16(3) + key(3) + u8(3) + u32(0)), msg(278, u16(4) + key(4) + u8(2) + u32(0x10001)),
    msg(278, u16(6) + key(6) + u8(1) + u32(0)), invite(7, 0), invite(8, 1, 370), invite(9, 2), msg(284),
    msg(300, u32(0) + u32(1)), msg(298, wide("Bo")), msg(301, u8(4)), msg(298, wide("Bo")), msg(296, wide("Gus")),
    msg(306, u32(1) + u8(0)), msg(306, u32(2) + u8(17)), msg(285, u8(3)), msg(292, key(7) + u8(0)),
    msg(279, key(6)), msg(294, u16(3) + u8(39)), msg(290, u16(3) + u8(4) + u32(0)), msg(281), msg(284),
]

HOSTILE = [
    info(3, 3, "Own"), msg(280, u16(3) + key(3) + u8(5)), msg(284), member("Zero", 0), member("Six", 6),
    member("Ann", 3, 1, 0xFFFFFFFF), member("Ann", 1, 0), msg(301, u8(0)), msg(298, wide("Ann")),
    msg(300, u32(0xFFFFFFFF) + u32(7)), msg(298, wide("Ann")), invite(1, 1, 0xFFFFFFFF), invite(2, 3),
    msg(278, u16(77) + key(77) + u8(2) + u32(0)), msg(278, u16(3) + key(3) + u8(9) + u32(0)),
    msg(290, u16(3) + u8(200) + u32(0)), msg(306, u32(0) + u8(25)), msg(306, u32(0xFFFFFFFF) + u8(0)),
    msg(287, u32(0xFFFFFFFF) + wide("\u0102\u0003")), msg(303, wide("x" * 300) + wide("y" * 40)),
    b"".join(member("M%d" % i, i % 6, i % 4, i * 7) for i in range(40)),
]


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
for name, stream in {"guild": b"".join(GUILD), "hostile": b"".join(HOSTILE)}.items():
    for page in range(4):
        # The chunk sizes differ too: byte 0 is the chunk size less one.
        write("%s-%d" % (name, page), u8([255, 6, 31, 127][page]) + stream)
