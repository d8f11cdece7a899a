#!/usr/bin/env python3
"""Writes the seed corpus of FuzzPartyWindowRecv: deciphered server streams of the party client's
messages (byte 0 the chunk size less one) that the party window's roster, minion roster and party
entry follow: an own party growing and shrinking, heroes up to and past seven, repeated members,
invitations (of the own party too), parties rebuilt without a word and removals of rows that never
came. With the formation and mission panels open: the selection lists (471) with listed, repeated,
out-of-range and no missions and with no foe option, which open the mission select window, and the
mission client's party table (429). Inputs of odd length play on a game map with the observer views
open; the "-observed" inputs carry the team table there (a trailing byte makes the length odd)."""
import base64
import os
import struct

from MakeMsgStreamCorpus import msg, u16, u32, wide

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "PartyWindow")


def u8(v):
    return struct.pack("<B", v)


OWN = 5
OTHER = 8


def build(party, players=(), henchmen=(), heroes=()):
    body = msg(466, u16(party))
    body += b"".join(msg(459, u16(party) + u16(p) + u8(1)) for p in players)
    body += b"".join(msg(447, u16(party) + u16(a) + wide("Hench") + u8(1) + u8(2)) for a in henchmen)
    body += b"".join(msg(450, u16(party) + u16(o) + u16(a) + u8(h) + u8(0)) for o, a, h in heroes)
    return body + msg(467, u16(party))


def player(party, pid):
    return msg(459, u16(party) + u16(pid) + u8(1))


def hero(party, owner, agent, hid):
    return msg(450, u16(party) + u16(owner) + u16(agent) + u8(hid) + u8(0))


OWN_PARTY = build(OWN, players=(100,)) + msg(434, u16(OWN) + u8(1))

STREAMS = {
    "grow-shrink": OWN_PARTY + b"".join([
        player(OWN, 101), player(OWN, 101),
        msg(447, u16(OWN) + u16(30) + wide("Hench") + u8(1) + u8(2)),
        msg(447, u16(OWN) + u16(31) + wide("Hench") + u8(1) + u8(2)),
        msg(448, u16(OWN) + u16(30)), msg(449, u16(OWN)), msg(464, u16(OWN) + u16(101)),
        msg(475, u16(OWN) + u8(2)),
    ]),
    "heroes": OWN_PARTY + b"".join(hero(OWN, 100, 40 + i, 1 + i) for i in range(9)) + b"".join([
        hero(OWN, 100, 41, 3), msg(451, u16(OWN) + u16(100) + u16(40)),
        msg(451, u16(OWN) + u16(100) + u16(77)), hero(OWN, 100, 0xFFFF, 4), hero(OWN, 0xFFFF, 50, 4),
        msg(451, u16(OWN) + u16(100) + u16(43)),
    ]),
    "invitations": OWN_PARTY + build(OTHER, players=(200, 201)) + b"".join([
        msg(453, u16(OTHER)), msg(453, u16(0)), msg(452, u16(OWN)), msg(455, u16(OTHER)),
        msg(452, u16(OTHER)), msg(454, u16(OTHER)), player(OTHER, 202), msg(464, u16(OTHER) + u16(200)),
    ]),
    "rebuilt": OWN_PARTY + player(OWN, 101) + build(OWN, players=(100, 102), heroes=((100, 40, 1),))
    + b"".join([
        msg(464, u16(OWN) + u16(101)), msg(464, u16(OWN) + u16(102)),
        msg(451, u16(OWN) + u16(100) + u16(40)), msg(434, u16(OWN) + u8(0)),
    ]),
}


def select_lists(ids, options):
    body = u16(len(ids)) + b"".join(u16(i) for i in ids) + u8(len(options))
    return msg(471, body + b"".join(u32(v) + u32(n) + u32(d) for v, n, d in options))


def party_add(party, key, name):
    return msg(429, u16(party) + u32(key) + u8(1) + u8(2) + u8(0) + wide(name))


STREAMS["selection"] = OWN_PARTY + b"".join([
    select_lists((38, 12), ((5, 1000, 1000),)),
    select_lists((38, 38, 0, 883, 0xFFFF), ((5, 1000, 1000), (6, 1000, 1000))),
    select_lists((), ((5, 1000, 1000),)),
    select_lists((38,), ()),
    msg(441), msg(442),
])
STREAMS["team-table"] = OWN_PARTY + b"".join([
    party_add(OWN, 0x100, "Ours"), party_add(OTHER, 0x200, "Theirs"), party_add(OTHER, 0, "Again"),
    party_add(0, 0x300, "None"), build(OTHER, players=(200,)),
])

# Four teams of three parties: the ranking names the other party under two tokens, and the strip of
# three columns once showed it twice.
STREAMS["team-twice"] = OWN_PARTY + b"".join([
    party_add(OWN, 0x100, "Ours"), party_add(OTHER, 0x200, "Theirs"), party_add(10, 0x300, "Third"),
    party_add(11, 0x200, "Twin"), build(OTHER, players=(200,)), build(10, players=(300,)),
])
# The fuzzer's own find of it, which needed the table an earlier input had left behind.
FINDS = {
    "regress-observer-teams-twice": base64.b64decode(
        "/9IBBQDLAQUAZAAB0wEFALIBHAABrQEFAAABAAABAgAEAE8AdQByAHMArQEjAAACAAABAgAGAFQAaABlAGkAcgBzAK0B"
        "CAAAAAAAAQIABQBBAGcAYQCX/5H/Uv7/+QADAAABAgAEAE4AbwBuAGUAAAIAAAECAAYAVABoAGUAaQByANIBCADLAQgA"
        "yAAB0wEIAA=="),
}


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
for name, stream in STREAMS.items():
    write(name + "-whole", u8(255) + stream)
    write(name + "-9", u8(8) + stream)
for name, data in FINDS.items():
    write(name, data)
for name in ("team-table", "team-twice"):
    data = u8(255) + STREAMS[name]
    write(name + "-observed", data if len(data) % 2 else data + b"\0")
