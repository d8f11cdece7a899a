#!/usr/bin/env python3
"""Writes the seed inputs of FuzzCharActions: runs of 8-byte steps {op, agent, code, 0, word}."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "CharActions")
os.makedirs(HERE, exist_ok=True)

VIEW, REMOVE, ACTION, EFFECT, TICK, FLUSH, SPEED, DEFER, RELEASE, BARRIER, NEXT, PROJECTILE = range(12)


def fword(f):
    return struct.unpack("<I", struct.pack("<f", f))[0]


def step(op, agent=0, code=0, word=0):
    return struct.pack("<BBBBI", op, agent, code, 0, word)


def seed(name, steps):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"".join(steps))


# Agent 1 attacks agent 2 (action codes are given + 2): the swing, its hit with a damage, its end.
fight = [step(VIEW, 0), step(VIEW, 1), step(SPEED, 0, 32, fword(1.0)),
         step(ACTION, 0, 3 + 2, 1), step(ACTION, 0, 0 + 2, 1), step(EFFECT, 1, 2, fword(-0.3)),
         step(ACTION, 0, 1 + 2, 1)]
seed("fight", fight + [step(TICK, 0, 4)] * 40)
seed("fight-flush", fight + [step(FLUSH, 0), step(FLUSH, 1)])
seed("death", [step(VIEW, 1), step(EFFECT, 1, 18, 0x10), step(TICK, 1, 2), step(EFFECT, 1, 18, 0)] +
     [step(TICK, 1, 8)] * 4)
seed("no-speed", [step(VIEW, 0), step(VIEW, 1), step(ACTION, 0, 3 + 2, 1), step(ACTION, 0, 0 + 2, 1),
                  step(TICK, 0, 16)])
seed("skills", [step(VIEW, 0), step(ACTION, 0, 24 + 2, fword(0.05)), step(ACTION, 0, 25 + 2, 5),
                step(ACTION, 0, 21 + 2, 3436), step(ACTION, 0, 23 + 2), step(ACTION, 0, 19 + 2)] +
     [step(TICK, 0, 3)] * 30)
seed("barrier", [step(VIEW, 0), step(BARRIER, 0, 0, 7), step(EFFECT, 0, 12, fword(0.5)), step(DEFER),
                 step(RELEASE), step(TICK, 0, 1)])
seed("backlog", [step(VIEW, 0)] + [step(ACTION, 0, 0 + 2, 1), step(ACTION, 0, 2 + 2)] * 300 +
     [step(TICK, 0, 127), step(TICK, 0, 127)])
seed("bad-codes", [step(VIEW, 0)] + [step(ACTION, 0, c) for c in (0, 1, 6, 12, 16, 18, 28, 30, 255)] +
     [step(EFFECT, 0, 0, 63 | 0x100), step(EFFECT, 0, 9, 0xFFF), step(EFFECT, 0, 2, fword(5.0))])
seed("projectile", [step(VIEW, 0), step(PROJECTILE, 0, 3, fword(0.8)), step(ACTION, 0, 11 + 2, 1)] +
     [step(TICK, 0, 8)] * 10 + [step(REMOVE, 0)])
