#!/usr/bin/env python3
"""Writes the seed corpus of FuzzPartyClientRecv: deciphered server streams of the party client's
messages (byte 0 the chunk size less one): an own party built and assigned, a second party
inviting and invited, the entering cycle, lock reasons, battle entries, selection lists, search
adverts and links, and hostile values."""
import os
import struct

from MakeMsgStreamCorpus import msg, u16, u32, wide

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "PartyCli")


def u8(v):
    return struct.pack("<B", v)


OWN = 5


def build(party, players=(), henchmen=(), heroes=()):
    body = msg(466, u16(party))
    body += b"".join(msg(459, u16(party) + u16(p) + u8(1)) for p in players)
    body += b"".join(msg(447, u16(party) + u16(a) + wide("Hench") + u8(1) + u8(2)) for a in henchmen)
    body += b"".join(msg(450, u16(party) + u16(o) + u16(a) + u8(h) + u8(0)) for o, a, h in heroes)
    return body + msg(467, u16(party))


def battle(slot, btype, tournament=0, mid=435):
    return msg(mid, u8(slot) + u8(btype) + wide("Battle") + u32(1) + u8(2) + u32(tournament))


def advert(search_id, category=1):
    return msg(478, u16(search_id) + u16(3) + u8(1) + u8(4) + u8(2) + u8(category) + u8(1) + wide("Text")
               + wide("Name") + u8(1) + u8(2) + u8(3) + u32(7))


SETUP = build(OWN, players=(100, 101), henchmen=(30,), heroes=((100, 40, 3),)) + msg(434, u16(OWN) + u8(1))

STREAMS = {
    "own": SETUP + b"".join([
        msg(459, u16(0) + u16(102) + u8(0)), msg(462, u16(0) + u16(102)), msg(465, u16(0) + u16(102) + u8(1)),
        msg(460, u16(0) + u16(102)), msg(461, u16(0) + u16(102)), msg(463, u16(0) + u16(102)),
        msg(451, u16(0) + u16(100) + u16(40)), msg(448, u16(0) + u16(30)), msg(449, u16(0)),
        msg(464, u16(0) + u16(101)), build(OWN, players=(101,)), msg(475, u16(0) + u8(2)), msg(458, u8(0)),
        msg(446, u8(1)), msg(469), msg(472), msg(445, u32(1)),
    ]),
    "invite": SETUP + build(8, players=(200,)) + build(9) + b"".join([
        msg(453, u16(8)), msg(452, u16(9)), msg(455, u16(8)), msg(454, u16(9)), msg(453, u16(8)),
        msg(456, u16(8)), msg(452, u16(8)), msg(457, u16(8)), msg(434, u16(8) + u8(0)),
    ]),
    "enter": SETUP + b"".join([
        battle(1, 1), battle(2, 6), battle(3, 7, 5), battle(4, 1, mid=437), msg(438), msg(439, u8(2)),
        msg(441), msg(440, u8(47)), msg(444, u8(71)), msg(473, u8(2) + u8(1) + wide("")),
        msg(473, u8(3) + u8(0) + wide("")), msg(473, u8(0) + u8(0) + wide("")), msg(442), msg(436),
        msg(470, u8(69)), msg(483, u8(2)), msg(485, u8(3)), msg(486, u8(9)),
        msg(471, u16(2) + u16(7) + u16(8) + u8(1) + u32(1) + u32(2) + u32(3)),
    ]),
    "search": SETUP + b"".join([
        advert(4), advert(6), advert(7), msg(479, u16(4)), msg(476, u16(4) + u16(6)), msg(476, u16(7) + u16(4)),
        msg(477, u16(6) + u16(7)), msg(482, u16(6) + u8(5) + u8(0)), msg(481, u16(6) + u8(8) + u8(9)),
        advert(6, 2), msg(480, u16(7)), msg(477, u16(4) + u16(6)), msg(479, u16(0)),
    ]),
    "hostile": b"".join([
        msg(434, u16(0) + u8(1)), msg(434, u16(77) + u8(0)), msg(467, u16(3)), msg(466, u16(3)),
        msg(466, u16(4)), msg(460, u16(77) + u16(1)), msg(462, u16(3) + u16(1)), msg(450, u16(3) + u16(1)
        + u16(2) + u8(39) + u8(0)), msg(467, u16(3)), msg(452, u16(77)), msg(455, u16(3)), msg(453, u16(3)),
        msg(454, u16(3)), msg(439, u8(0)), msg(442), msg(480, u16(500)), msg(481, u16(500) + u8(0) + u8(0)),
        msg(443, u16(0) + u8(0) + wide("plain")), msg(484, wide("plain")), msg(468, wide("plain")),
        b"".join(battle(s, 1) for s in range(0, 25)), msg(464, u16(3) + u16(9)),
    ]),
}


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
for name, stream in STREAMS.items():
    write(name + "-whole", u8(255) + stream)
    write(name + "-7", u8(6) + stream)
