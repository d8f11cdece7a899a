#!/usr/bin/env python3
"""Writes the seed corpus of FuzzCharCli: byte programs of the character client's receiver calls,
agent adds and removals, server time steps and the interface's calls. Each byte program is a list
of steps; a step is its selector byte then its argument bytes, little-endian."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "CharCli")


def u8(v):
    return struct.pack("<B", v)


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def small(v):
    return u8(v)


def big(v):
    return u8(0xF0) + u32(v)


def wide(text):
    return u8(len(text)) + b"".join(u16(ord(c)) for c in text)


def info(flags=0, level=5):
    return u32(0) + u32(0) + u32(0x64000000) + u32(1) + u32(flags) + u8(1) + u8(2) + u8(level)


def add(agent, kind, cls, x, y, team=0):
    # kind 0 monster, 1 player; the definition byte's low bit picks the character kind.
    return u8(17) + small(agent) + u8(kind) + small(cls) + u16(x) + u16(y) + u8(1) + u8(team)


def mission(player, kind):
    return u8(25) + small(player) + u8(kind)


def time(server, client):
    return u8(20) + u16(server) + u16(client)


def value(v):
    # An interface value: v from -2000 up.
    return u8(0) + u16(v + 2000)


def frac(hundredths):
    return u8(64 + hundredths)


def intupd(agent, type_, source, v):
    return u8(26) + small(agent) + u8(0) + u8(type_) + small(source) + u8(0) + u8(v)


def floatupd(agent, type_, v, hundredths):
    return u8(26) + small(agent) + u8(1) + u8(type_) + small(v) + frac(hundredths)


def equip(agent, items, sub, *rest):
    return u8(27) + small(agent) + b"".join(u8(i) for i in items) + u8(sub) + b"".join(rest)


def buff(agent, other, buff_id, v, sub, *rest):
    return u8(29) + small(agent) + small(other) + u8(buff_id) + u8(v) + u8(sub) + b"".join(rest)


def scores(words, mask, sub, *rest):
    return u8(31) + u8(len(words)) + bytes(words) + u8(0) + u8(mask) + u8(sub) + b"".join(rest)


def skillid(s):
    return u8(0x80) + u16(s)


def skill(agent, sk, copy, hotkey, sub, *rest):
    return u8(32) + small(agent) + skillid(sk) + u8(0) + u8(copy) + u8(hotkey) + u8(sub) + b"".join(rest)


def attrib(agent, a, level, sub, *rest):
    return u8(33) + small(agent) + u8(0) + u8(a) + u8(0) + u8(level) + u8(sub) + b"".join(rest)


def hero(agent, h, mode, sub, *rest):
    return u8(34) + small(agent) + u8(0) + u8(h) + u8(mode) + u8(sub) + b"".join(rest)


PROGRAMS = {
    "bind-and-walk": b"".join([
        mission(2, 1),
        u8(3) + small(2) + small(5) + info() + wide("Hero"),
        add(5, 1, 2, 100, 100),
        u8(19) + small(5) + u8(1),
        u8(22) + u16(900) + u16(400) + u8(0),
        time(250, 250), time(250, 250), time(1000, 1000),
        u8(22) + u16(0) + u16(0) + u8(2) + u8(1),
        time(300, 300),
        u8(21) + small(5) + u8(3) + small(2) + u8(4) + wide("Hero"),
    ]),
    "monsters-and-minions": b"".join([
        mission(1, 1),
        u8(0) + small(3) + info(0x1030) + u8(0) + wide("Wolf"),
        u8(1) + small(3) + u8(3) + u32(10) + u32(11) + u32(12),
        add(7, 0, 3, 300, 300, 2),
        u8(12) + small(7) + u8(4) + u8(0) + small(3),
        u8(13) + small(7),
        u8(11) + small(7) + u8(1) + u8(9),
        u8(21) + small(7) + u8(5) + small(0) + u8(0) + u8(16),
        u8(18) + small(7),
        time(10, 10),
        u8(15) + small(7),
    ]),
    "players-and-links": b"".join([
        u8(2) + small(1) + wide("A"),
        u8(2) + small(2) + wide("B"),
        u8(7) + small(2) + small(1),
        u8(7) + small(2) + small(1),
        u8(8) + small(1) + u32(4),
        u8(5) + small(1) + u32(0x14) + u32(0),
        u8(6) + small(1) + u32(3),
        u8(4) + small(1),
        u8(7) + small(2) + big(0x12345),
        u8(3) + big(0x10000) + small(1) + info() + wide("C"),
        u8(24),
    ]),
    "values-and-equipment": b"".join([
        mission(2, 1),
        u8(3) + small(2) + small(5) + info() + wide("Hero"),
        add(5, 1, 2, 100, 100),
        u8(19) + small(5) + u8(1),
        u8(0) + small(3) + info(0x10) + u8(0) + wide("Wolf"),
        add(7, 0, 3, 300, 300, 2),
        intupd(7, 42, 0, 200), floatupd(7, 34, 0, 50), floatupd(7, 44, 0, 10),
        time(250, 250), time(250, 250),
        intupd(7, 4, 5, 1), intupd(7, 26, 0, 9), intupd(7, 22, 0, 1),
        intupd(7, 10, 0, 5), floatupd(7, 16, 0, -20),
        u8(26) + small(7) + u8(2) + frac(40) + frac(5),
        u8(26) + small(7) + u8(3) + u8(1) + u8(1),
        equip(5, [1, 2, 3, 4, 5, 6, 7, 16, 17], 1),
        equip(5, [6, 0, 0, 0, 0, 0, 0, 0, 0], 0),
        equip(5, [0] * 9, 3, u8(0), u8(2)),
        equip(5, [0] * 9, 4),
        u8(28) + small(5) + u32(1) + u8(2) + u8(10) + value(100) + value(200) + u8(0) + u8(1),
        u8(28) + small(5) + u32(3) + u8(4) + u8(8),
        u8(28) + small(7) + u32(3) + u8(4) + u8(0) + value(10) + value(20) + u8(0) + frac(30) + u8(1),
        time(500, 500),
        u8(24),
    ]),
    "buffs-and-ranking": b"".join([
        u8(3) + small(1) + small(10) + info() + wide("A"),
        add(10, 1, 1, 100, 100, 1),
        u8(3) + small(2) + small(11) + info() + wide("B"),
        add(11, 1, 2, 2000, 100, 2),
        u8(30) + u8(0) + small(10),
        time(1000, 1000), time(1000, 1000), time(1000, 1000), time(1000, 1000), time(1000, 1000),
        u8(30) + u8(2) + u8(3) + u16(2000) + u16(100),
        u8(30) + u8(1) + small(3),
        buff(10, 11, 1, 7, 2), buff(10, 11, 1, 7, 2),
        buff(10, 0, 2, 7, 3, frac(100)), buff(10, 0, 2, 8, 4, u8(200)),
        buff(11, 10, 1, 5, 0), buff(10, 0, 1, 0, 5), buff(10, 0, 0, 0, 7),
        buff(10, 0, 0, 0, 8, u32(110)), buff(10, 0, 0, 0, 6),
        u8(30) + u8(0) + small(10),
        u8(18) + small(10),
        time(1000, 1000), time(1000, 1000), time(1000, 1000), time(1000, 1000), time(1000, 1000),
    ]),
    "skill-bars": b"".join([
        mission(2, 1),
        skill(5, 0, 0, 0, 0, b"".join(skillid(s) + u8(0) for s in (10, 20, 10, 30, 0, 0, 0, 0)), u8(4), u8(1)),
        skill(5, 10, 0, 0, 5, u8(1), u8(0), u8(40)),
        skill(5, 10, 0, 0, 5, u8(1), u8(0), u8(40)),
        skill(5, 10, 0, 0, 6),
        skill(5, 20, 0, 1, 18, u8(0), u8(2)),
        skill(5, 20, 0, 1, 20, u32(8), frac(50)),
        skill(5, 10, 1, 2, 17), skill(5, 10, 1, 2, 16), skill(5, 10, 1, 2, 16),
        skill(5, 10, 0, 1, 3), skill(5, 10, 0, 1, 4),
        skill(5, 30, 0, 0, 13, u8(0), u8(3)), skill(5, 40, 0, 0, 10, skillid(30)),
        skill(5, 30, 0, 0, 12, u8(3), u8(1), u32(0x401), u8(0), u8(1), u32(7)),
        skill(5, 10, 0, 3, 22, u16(0), skillid(1), skillid(2), skillid(1), u8(3)),
        skill(5, 10, 0, 0, 21),
        u8(24),
    ]),
    "attributes-and-professions": b"".join([
        attrib(5, 0, 0, 1, u8(0), u8(200), u32(3)),
        attrib(5, 0, 0, 7, u8(5), u8(4), u8(1)),
        attrib(5, 1, 11, 5, u8(0), u8(11)),
        attrib(5, 1, 0, 9, u8(1)), attrib(5, 1, 0, 9, u8(1)), attrib(5, 2, 0, 9, u8(0)),
        attrib(5, 0, 0, 0, u8(0)), attrib(5, 0, 0, 0, u8(1)),
        attrib(5, 0, 0, 2, u8(0), u8(50)),
        attrib(5, 0, 0, 7, u8(4), u8(5), u8(0)),
        attrib(5, 0, 0, 6, u32(6)),
        attrib(5, 0, 0, 8),
    ]),
    "heroes-and-pets": b"".join([
        hero(50, 3, 1, 0, u8(10), u8(2), u8(2), skillid(5) * 8, u8(1), u32(1) * 5, wide("Lent"), u8(0)),
        hero(50, 3, 1, 1, u8(7)),
        hero(50, 3, 2, 6), hero(50, 3, 0, 7, u32(9)),
        hero(50, 3, 0, 8, value(10), value(20), u8(0)),
        hero(60, 3, 1, 10, small(50), wide("Rex"), u32(1), u32(2)),
        hero(60, 3, 2, 6), hero(60, 3, 0, 12, wide("Max")),
        hero(50, 3, 0, 3), hero(50, 3, 0, 4), hero(50, 3, 0, 5, u32(4)),
        hero(50, 3, 0, 15, u8(1)),
        hero(50, 3, 0, 2), hero(50, 3, 0, 2),
        hero(60, 3, 0, 13), hero(60, 3, 0, 11),
    ]),
    "score-series": b"".join([
        scores(list(range(24)), 10, 0, u8(0), u8(4)),
        scores([1, 2, 3, 4, 5, 6], 6, 1, u8(1)),
        scores([], 0, 2, u8(1), u8(2)),
        scores([1, 2, 3, 4, 5], 10, 0, u8(0), u8(4)),
        scores([1, 2, 3], 2, 1, u8(0), u32(9)),
    ]),
}

os.makedirs(here, exist_ok=True)
for name, data in PROGRAMS.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
