#!/usr/bin/env python3
"""Writes the seed corpus of FuzzHudEffects: deciphered server streams of the character client's
buff, upkeep, morale, value-update and stat messages (byte 0 the chunk size less one) that the
effect monitors of agents 1 and 2 and the level bar follow: buffs of several casters and groups,
timed buffs renewed and removed, one buff id on both agents, ids out of range, morale away from
100 and back, and stats that bring the level bar's button."""
import os
import struct

from MakeMsgStreamCorpus import msg, u16, u32

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "HudEffects")

ME = 1
HERO = 2


def u8(v):
    return struct.pack("<B", v)


def f32(v):
    return struct.pack("<f", v)


def source(target, agent, skill, value, buff):  # 63
    return msg(63, u32(target) + u32(agent) + u16(skill) + u32(value) + u32(buff))


def target(agent, caster, skill, value, buff):  # 65
    return msg(65, u32(agent) + u32(caster) + u16(skill) + u32(value) + u32(buff))


def timed(agent, skill, value, buff, seconds):  # 66
    return msg(66, u32(agent) + u16(skill) + u32(value) + u32(buff) + u32(seconds))


def renew(agent, value, buff, seconds):  # 67
    return msg(67, u32(agent) + u32(value) + u32(buff) + u32(seconds))


def gone(agent, buff):  # 68
    return msg(68, u32(agent) + u32(buff))


def unkept(agent, buff):  # 64
    return msg(64, u32(agent) + u32(buff))


def morale(agent, value):  # 156
    return msg(156, u32(agent) + u32(value))


def stats(values):  # 233
    return msg(233, b"".join(u32(v) for v in values))


STREAMS = {
    "groups": b"".join([
        target(ME, HERO, 1, 3, 1), target(ME, HERO, 2, 3, 2), timed(ME, 5, 1, 3, 10), target(ME, 0, 1912, 0, 4),
        target(ME, HERO, 1, 105, 5), morale(ME, 90), morale(ME, 110), morale(ME, 100), gone(ME, 1),
        gone(ME, 5),
    ]),
    "shared-ids": b"".join([
        timed(ME, 3, 1, 7, 10), timed(HERO, 4, 1, 7, 30), renew(HERO, 2, 7, 40), renew(ME, 1, 7, 2),
        gone(HERO, 7), renew(ME, 1, 7, 20), gone(ME, 7), gone(ME, 7),
    ]),
    "upkeeps": b"".join([
        source(HERO, ME, 6, 4, 9), source(ME, HERO, 6, 4, 9), unkept(HERO, 9), unkept(ME, 9), unkept(ME, 9),
        source(ME, ME, 7, 1, 10),
    ]),
    "out-of-range": b"".join([
        target(ME, HERO, 0, 1, 6), source(HERO, ME, 3, 1, 0), timed(ME, 0, 1, 8, 10),
        target(ME, HERO, 0xFFFF, 1, 1), target(ME, HERO, 3, 1, 0xFFFFFF), target(ME, HERO, 3, 1, 0xFFFFFFFF),
        source(HERO, ME, 3435, 1, 0xFFFFFF), timed(ME, 3, 1, 2, 0xFFFFFFFF), renew(ME, 1, 2, 0),
        morale(ME, 0x80000000), morale(HERO, 0x7FFFFFFF),
    ]),
    "stats": b"".join([
        stats([1200, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0]), msg(238, u32(0) + u32(300)),
        msg(238, u32(9) + u32(1)), msg(159, u32(12) + u32(ME) + u32(3)), msg(162, u32(2) + u32(ME) + f32(0.5)),
        timed(ME, 8, 1, 3, 4),
    ]),
}


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
# An empty input makes no controls and no context.
write("empty", b"")
for name, stream in STREAMS.items():
    write(name + "-whole", u8(255) + stream)
    write(name + "-7", u8(6) + stream)
