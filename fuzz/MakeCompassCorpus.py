#!/usr/bin/env python3
"""Writes the seed corpus of FuzzCompass: byte 0 the chunk size less one, byte 1 unused (one link),
then deciphered character-client streams whose bytes also choose the player's actions on the
compass: the hero pool and two heroes in the party, their flags confirmed (at far, infinite and
half-infinite points, and for an agent that is no hero), the party flag, markers near and far, the
explored grid and a cell of it, party members' lines of one, three and sixteen knots (one from
sender 0), and pings."""
import os
import struct

from MakeMsgStreamCorpus import msg, u16, u32, wide

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Compass")

INF = float("inf")


def u8(v):
    return struct.pack("<B", v)


def f32(v):
    return struct.pack("<f", v)


def hero_data(hero, name):
    return msg(116, u16(hero) + u8(20) + u8(1) + u8(0) + u32(0) + u32(0) + u8(0) + u8(0) + u32(0) * 11
               + wide(name))


def hero_flag(agent, x, y, plane=0):
    return msg(102, u32(agent) + f32(x) + f32(y) + u16(plane))


def party_flag(x, y, plane=0):
    return msg(103, f32(x) + f32(y) + u16(plane))


def marker(mid, x, y, flags, icon=0, name="M"):
    return msg(141, u32(mid) + f32(x) + f32(y) + u16(0) + u8(0) + u32(flags) + u32(icon) + wide(name))


def line(sender, stroke, knots):
    return msg(145, u16(sender) + u32(stroke) + u16(len(knots))
               + b"".join(u32((y & 0xFFFF) << 16 | (x & 0xFFFF)) for x, y in knots))


HEROES = b"".join([
    hero_data(1, "Ona"), hero_data(2, "Tam"),
    msg(114, u16(1) + u32(70) + u32(0) + u32(0)),
    msg(114, u16(2) + u32(71) + u32(0) + u32(0)),
])

FLAGS = b"".join([
    hero_flag(70, 1200.0, -640.0, 2), hero_flag(71, 90000.0, 5.0), hero_flag(70, INF, 5.0),
    hero_flag(70, INF, INF), hero_flag(999, 1.0, 1.0), party_flag(20.0, 20.0), party_flag(INF, INF),
])

MARKERS = b"".join([
    marker(5, 900.0, 300.0, 2), marker(6, 900.0, 300.0, 3), marker(7, 70000.0, 0.0, 2),
    marker(4095, -1e30, 1e30, 2), marker(8, 0.0, 0.0, 0),
    msg(139, u32(32) + u32(32) + u32(0)), msg(140, u32(12) + u32(12)), msg(140, u32(99) + u32(0)),
])

LINES = b"".join([
    line(2, 5, [(1, 2), (-3, 4), (32767, -32768)]),
    line(3, 1, [(0, 0)]),
    line(0, 7, [(1, 1), (2, 2)]),
    line(4, 9, [(i - 8, 100 * i) for i in range(16)]),
    msg(146, u32(3) + u32(0xFFFFFFFF)),
])


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(here, exist_ok=True)
    everything = HEROES + FLAGS + MARKERS + LINES
    write("all-whole", bytes([255, 0]) + everything)
    write("all-13", bytes([12, 0]) + everything)
    write("heroes-and-flags", bytes([255, 0]) + HEROES + FLAGS)
    write("markers", bytes([40, 0]) + MARKERS)
    write("lines", bytes([7, 0]) + LINES)


if __name__ == "__main__":
    main()
