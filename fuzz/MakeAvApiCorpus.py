#!/usr/bin/env python3
"""Writes the seed inputs of FuzzAvApi: runs of 8-byte steps {op, agent, code, 0, word}."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "AvApi")
os.makedirs(HERE, exist_ok=True)

VIEW, REMOVE, CALL, DIRECT, INTERFACE, TICK, TOGGLE, TEAM, DAMAGE = range(9)
OPS = ["action", "effect", "AvSetTarget", "auraAdd", "auraRemove", "unequip", "look", "lookRefresh",
       "markerRemove", "level", "statCurrent", "classSet", "classClear", "op53", "AvCharShowGain", "char164",
       "gadget164", "op136", "viewMarker", "AvCharShowFactionGain", "compositeMask", "file"]


def fword(f):
    return struct.unpack("<I", struct.pack("<f", f))[0]


def step(op, agent=0, code=0, word=0):
    return struct.pack("<BBBBI", op, agent, code, 0, word & 0xFFFFFFFF)


def call(name, agent, code, argc):
    return step(CALL, agent, code, OPS.index(name) | (argc << 8))


def seed(name, steps):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"".join(steps))


views = [step(VIEW, a, 3 if a == 2 else 1) for a in range(1, 7)]
seed("targets", views + [step(INTERFACE, 1, 0), step(INTERFACE, 0, 2, 1), step(INTERFACE, 0, 3, 1),
                         step(TICK, 0, 4), step(INTERFACE, 0, 4, 1), step(INTERFACE, 0, 5, fword(0.7)),
                         step(TICK, 0, 4), step(REMOVE, 1), step(VIEW, 1), step(TOGGLE), step(TOGGLE)])
seed("cycle", views + [step(INTERFACE, 1, 11)] + [step(INTERFACE, 0, 12, 219 | (k << 3)) for k in range(5)] * 3 +
     [step(REMOVE, 2), step(INTERFACE, 0, 12, 219 | (1 << 3)), step(INTERFACE, 0, 13)])
seed("pick", views + [step(INTERFACE, 0, 9, fword(500)), step(INTERFACE, 0, 14, fword(0.1)),
                      step(INTERFACE, 0, 14, 0x7FC00000), step(INTERFACE, 0, 15, fword(30))])
bad = [fword(float("nan")), fword(float("inf")), fword(-float("inf")), fword(-1.0), fword(1.0), 0]
seed("bad-floats", views + [step(DIRECT, a, c, w) for a in (0, 1, 6, 7) for c in (4, 5, 7, 8, 9, 15, 22, 27)
                            for w in bad])
seed("client-ops", views + [call(n, a, c, argc) for n in OPS for a in (0, 3, 7) for c in (2, 3, 11, 17)
                            for argc in (0, 3, 6)] + [step(TICK, 0, 8)] * 4)
seed("no-views", [step(DIRECT, a, c, fword(-0.5)) for a in (0, 7) for c in range(40)] +
     [step(TEAM, 7, 0, 3), step(DAMAGE, 0, 0, fword(2.0))])
# Found by fuzzing: a look change of a character the character client holds no record of rebuilt
# the model through the view's own builder, which asked the client for the record.
seed("look-of-a-stranger", views + [call("look", 1, 0, 1), call("lookRefresh", 2, 0, 0)])
# Found by fuzzing: a transformation into a class whose record names no model file.
seed("transform-without-model", views + [call("classSet", 1, 0, 1), step(TICK, 0, 4), call("classClear", 1, 0, 0)])
# The gadget client removes a gadget while its launch and the server's callback wait on it; the
# interface places mannequins, some past their count, and flags come and go.
seed("gadget-gone-while-launching", views + [step(DIRECT, 6, 35, fword(0.5)), step(DIRECT, 6, 41, 3),
                                             step(TICK, 0, 4), step(DIRECT, 6, 42, 0x101), step(TICK, 0, 32),
                                             step(VIEW, 6, 2), step(DIRECT, 6, 35, fword(2.0)),
                                             step(DIRECT, 6, 42, 0x100)] +
     [step(DIRECT, 1, 46, w) for w in (0x00000107, 0x00440003, 0x43FF4406, 0x00FF0002, 0x47010011)] +
     [step(TICK, 0, 16)])
