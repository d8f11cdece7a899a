#!/usr/bin/env python3
"""Writes the seed corpus of FuzzAgentRecv: agent message streams in their deciphered wire form,
cut into segments with ticks between them."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "AgentRecv")


def u8(v):
    return struct.pack("<B", v)


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def f32(v):
    return struct.pack("<f", v)


def msg(mid, body=b""):
    return u16(mid) + body


def add(agent, x, y, kind=1, flags=1, full=200.0, move=1.0, bound=10.0, team=0, team_r=0.0,
        stop=0, rot=0, base=0, vel=(0.0, 0.0), target=(float("inf"), float("inf")), seg=None,
        target_agent=0):
    seg = seg or target
    return msg(32, u32(agent) + u32(0) + u8(kind) + u8(flags) + f32(x) + f32(y) + u16(0) + f32(1.0)
               + f32(0.0) + u8(1) + f32(full) + f32(move) + f32(bound) + u32(team) + f32(team_r)
               + u32(stop) + u32(rot) + u32(base) + u32(0) + f32(vel[0]) + f32(vel[1]) + f32(target[0])
               + f32(target[1]) + u16(0) + u32(target_agent) + f32(seg[0]) + f32(seg[1]) + u16(0))


def move(agent, x, y, target_agent=None):
    if target_agent is None:
        return msg(41, u32(agent) + f32(x) + f32(y) + u16(0) + u16(0))
    return msg(42, u32(agent) + f32(x) + f32(y) + u16(0) + u16(0) + u32(target_agent))


def time(ms):
    return msg(30, u32(ms))


def tick(units):
    return bytes([0x80 | units])


def segments(*parts):
    """Messages become length-prefixed segments; ints become ticks."""
    out = b""
    for part in parts:
        if isinstance(part, int):
            out += tick(part)
            continue
        for at in range(0, len(part), 127):
            piece = part[at:at + 127]
            out += bytes([len(piece)]) + piece
    return out


SEEDS = {
    "walkers": segments(msg(31, u32(1000)), add(1, 1000, 1000), add(2, 3000, 1000, kind=2),
                        move(1, 3000, 1000), 4, time(64), 4, time(64), move(2, 1000, 1000, 1), 8,
                        time(300), 30, time(2000), 60),
    "speeds-turns": segments(msg(31, u32(5)), add(3, 5000, 5000, flags=5), msg(43, u32(3) + f32(0.5) + u8(2)),
                             move(3, 6000, 5500), msg(39, u32(3) + f32(50.0)),
                             msg(46, u32(3) + f32(2.0) + f32(1.5)), 10, time(500), msg(45, u32(3)),
                             msg(37, u32(3) + f32(0.0) + f32(1.0) + u8(4)), msg(40, u32(3)), 20),
    "teleport-remove": segments(add(4, 2000, 2000, stop=900, vel=(100.0, 0.0), target=(2100.0, 2000.0)),
                                msg(44, u32(4) + f32(8000.0) + f32(8000.0) + u16(1)),
                                msg(47, u32(4) + u32(7)), msg(38, u32(4) + u8(3)),
                                msg(35, u32(4) + u32(0x12345678)), msg(34, u32(4) + u32(9)),
                                msg(33, u32(4)), 5, msg(36, u32(4) + u32(1))),
    "crowd-clear": segments(*[add(10 + i, 1000.0 + 30 * i, 1200.0, team=1 + i % 2, team_r=5.0)
                              for i in range(12)],
                            *[move(10 + i, 4000.0 - 30 * i, 1200.0) for i in range(12)], 40, time(1000),
                            msg(34, u32(0) + u32(0)), msg(31, u32(7)), 3),
    "stalled-clock": segments(add(5, 1200, 1200), move(5, 9000, 9000), 127, 127, 127, time(100), 10,
                              time(0x7FFFFFF0), 1, time(20000), 2),
    # Formulas that run far outside the world: agents held at its edges for long advances.
    "held-at-edges": segments(msg(31, u32(1000)),
                              add(20, 100, 100, stop=0x1F000000, base=0x10000000, vel=(1e30, 1e30),
                                  target=(9000.0, 9000.0)),
                              add(21, 16000, 16000, stop=0x1F000000, vel=(500.0, 0.0), target=(16300.0, 16000.0)),
                              time(0x6FFFFFFF), 3, time(0x7FFFFFFF), 3),
    # The set-time message with agents moving and turning, forward and back.
    "set-time": segments(msg(31, u32(100)), add(30, 500, 500), move(30, 900, 700),
                         msg(46, u32(30) + f32(-2.0) + f32(0.5)), add(31, 800, 800, flags=5),
                         msg(46, u32(31) + f32(1.0) + f32(0.25)), time(200), 4,
                         msg(31, u32(0x40000000)), 4, time(300), msg(31, u32(3)), 10, time(5000), 2),
    "huge-bodies": segments(add(40, 3000, 3000, bound=1e30), add(41, 3100, 3000, bound=3e4, team=2, team_r=1e4),
                            move(41, 9000, 9000), 8, time(1000), 8),
    "tiny-speeds": segments(add(42, 1200, 1200, full=6e-39, move=0.75, bound=2e4), move(42, 9000, 9000),
                            time(0x70000000), 2, msg(39, u32(42) + f32(1e-45)), time(0x7FFFFF00), 2),
    "bad-values": segments(add(6, float("nan"), 5), add(7, 100, 100, full=0.0),
                           add(8, 100, 100, move=3.0), move(9, 1e30, 0), msg(46, u32(1) + f32(9.0) + f32(0.0)),
                           time(0x90000000), 1),
}


def main():
    os.makedirs(here, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
