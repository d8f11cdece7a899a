#!/usr/bin/env python3
"""Writes the seed corpus of FuzzAccountCli: deciphered server streams of the account client's
messages (byte 0 the chunk size less one): flags, unlocked skills, single PvP unlocks with codes of
changing lengths, batches in order, out of order and with repeats, and ids outside the tables."""
import os
import struct

from MakeMsgStreamCorpus import msg, u16, u32, wide

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "AccountCli")


def u8(v):
    return struct.pack("<B", v)


def words(values):
    return u16(len(values)) + b"".join(u32(v) for v in values)


def code(values):
    return u8(len(values)) + b"".join(u32(v) for v in values)


def unlock(uid, values, silent=0):
    return msg(25, u16(uid) + u8(silent) + code(values))


def pending(uid, values):
    return msg(26, u16(uid) + code(values))


STREAMS = {
    "flags": b"".join([
        msg(23, u8(40) + u8(9) + u32(1) + u32(2) + u8(0)),
        msg(23, u8(255) + u8(1) + u32(0) + u32(0) + u8(1)),
        msg(24, words([1, 0, 0, 0, 0, 0, 0, 0x80000000])),
        msg(16, u8(255)),
        msg(24, words([])),
        msg(22, wide("x" * 121)),
    ]),
    "skills": b"".join([
        msg(28, u16(3435) + u8(0)),
        msg(28, u16(3436) + u8(0)),
        msg(18, u16(0xFFFF)),
        msg(29, words([0xFFFFFFFF] * 128)),
        msg(18, u16(12)),
    ]),
    "single-unlocks": b"".join([
        unlock(30, [1, 2, 3]),
        unlock(10, [4, 5]),
        unlock(30, [7, 8, 9], 1),
        unlock(10, [6] * 64, 1),
        unlock(10, [1], 1),
        unlock(10, [1, 2], 1),
        unlock(389, [], 0),
        unlock(390, [1]),
        msg(17, u16(30)),
        msg(17, u16(30)),
        msg(17, u16(0xFFFF)),
    ]),
    "batches": b"".join([
        msg(27),
        pending(200, [1]),
        pending(7, [2, 2]),
        pending(200, [3, 3, 3]),
        pending(0, []),
        pending(390, [5]),
        msg(27),
        unlock(7, [9], 1),
        msg(17, u16(200)),
        pending(5, [1] * 64),
        pending(5, [2] * 64),
        msg(27),
    ]),
}


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
for name, stream in STREAMS.items():
    write(name + "-whole", u8(255) + stream)
    write(name + "-7", u8(6) + stream)
