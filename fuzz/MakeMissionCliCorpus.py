#!/usr/bin/env python3
"""Writes the seed corpus of FuzzMissionCli: deciphered server streams of the mission client's
messages (byte 0 the chunk size less one), including out-of-range map information, an over-long
collected text, strings at their capacity, clocks, score timers, progress bars, feat lists, the
observer list, parties and team notices, and configuration values."""
import os
import struct

# The packed forms of fields and messages, shared with the message stream's corpus.
from MakeMsgStreamCorpus import msg, u16, u32, wide

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "MissionCli")


def u8(v):
    return struct.pack("<B", v)


def map_info(player, map_id, kind, district, language, observe):
    return msg(409, u32(player) + u16(map_id) + u8(kind) + u32(district) + u8(language) + u8(observe))


# A coded string: one value word (a text id, above 0x100) without more words.
CODED = "\u0110"

STREAMS = {
    "map-state": b"".join([
        msg(366, u8(7)),
        msg(381, wide("Hero")),
        msg(391, u32(5)),
        map_info(12, 100, 1, 3, 2, 0),
        map_info(13, 200, 0, 0xFFFFFFFF, 17, 1),
        msg(427, u32(9)),
        msg(432, u32(4)),
    ]),
    "map-out-of-range": b"".join([
        map_info(1, 883, 0, 0, 0, 0),
        map_info(1, 10, 2, 0, 0, 0),
        map_info(1, 10, 0, 0, 18, 0),
        map_info(0x10000, 10, 0, 0, 0, 0),
        map_info(1, 882, 1, 0, 17, 0),
    ]),
    "texts": b"".join([
        msg(431, wide(CODED)),
        msg(378, u8(1)),
        msg(431, wide("plain")),
        msg(379),
        msg(378, u8(0)),
    ]),
    "text-overlong": b"".join([msg(431, wide("x" * 121)) for _ in range(40)] + [msg(379)]),
    "name-at-capacity": msg(381, wide("N" * 20)),
    "unknown-id": msg(500, u32(1)),
    "clock-and-timers": b"".join([
        msg(384, wide(CODED) + u8(2) + u32(10000) + u32(60000)),
        msg(383, u32(5000)),
        msg(385, u32(1)),
        msg(386, wide(CODED) + u8(1)),
        msg(384, wide("plain") + u8(0) + u32(0) + u32(0)),
        msg(382),
        msg(422, u8(3) + u8(2) + u32(30000) + wide(CODED) + u32(1) + wide("") + u32(2) + u8(3) + u8(4)),
        msg(425, u8(3) + u32(10)),
        msg(424, u8(3) + u32(0)),
        msg(423, u8(3)),
        msg(424, u8(200) + u32(0)),
    ]),
    "progress": b"".join([
        msg(416, u8(4) + wide(CODED) + wide("") + u8(255) + u32(0x3F000000) + u32(0x3F4CCCCD) + u32(1) + u32(2)),
        msg(416, u8(4) + wide("") + wide("") + u8(1) + u32(0) + u32(0) + u32(0) + u32(0)),
        msg(416, u8(32) + wide("") + wide("") + u8(1) + u32(0) + u32(0) + u32(0) + u32(0)),
        msg(418, u8(4) + u8(3) + u32(0x7FC00000) + u32(0) + u32(0) + u32(0)),
        msg(419, u8(4) + wide("") + wide(CODED)),
        msg(417, u8(4)),
        msg(417, u8(4)),
    ]),
    "feats": b"".join([
        msg(402, u16(7) + u8(5) + u8(2) + u8(0) + u32(1000) + wide(CODED) + u8(3) + wide("Ann") + wide("Bob")
            + wide("Cy")),
        msg(402, u16(7) + u8(5) + u8(2) + u8(9) + u32(1) + wide("") + u8(0)),
        msg(403, u16(7) + u8(2)),
        msg(403, u16(7) + u8(2)),
        msg(403, u16(8) + u8(2)),
    ]),
    "observe": b"".join([
        msg(413, u32(0xA1) + u16(1) + u16(2) + u8(3) + u8(4) + u8(5) + u8(2)
            + (u8(3) + u8(1) * 6 + u16(300) + u8(9) + wide("Red")) * 2),
        msg(413, u32(0xB2) + u16(0) + u16(0) + u8(0) + u8(0) + u8(0) + u8(0)),
        msg(414),
        msg(414),
    ]),
    "teams": b"".join([
        map_info(1, 100, 1, 1, 0, 0),
        msg(429, u16(1) + u32(100) + u8(1) + u8(2) + u8(0) + wide("Ours")),
        msg(429, u16(2) + u32(200) + u8(6) + u8(0) + u8(1) + wide("Them")),
        msg(429, u16(2) + u32(300) + u8(0) + u8(0) + u8(1) + wide("Again")),
        msg(428, u16(1) + u32(1) + u32(2) + wide("Account")),
        msg(428, u16(2) + u32(1) + u32(2) + wide("Account")),
        msg(430, u16(2) + u8(1) * 5 + u16(2) + u8(3) + u32(4) + u32(5) + wide("Guild") + wide("ABCDE")),
        msg(430, u16(9) + u8(1) * 5 + u16(2) + u8(3) + u32(4) + u32(5) + wide("Guild") + wide("T")),
        b"".join(msg(400, u8(t) + u32(token)) for t in range(19) for token in (0, 100, 200, 999)),
    ]),
    "tournaments": b"".join([
        msg(369, u32(4) + u8(2) + u32(100) + u32(0) * 6 + u8(0) * 2 + u8(11) + u8(0) + u8(13) + u16(0) * 5
            + u32(0) + u8(0) + u8(0) + u32(0) + u8(1)),
        msg(373, u32(4) + u16(1) + u8(1) + wide("Team")),
        msg(367),
        msg(367),
        msg(372, u32(9) + u8(2) + u32(100) + u32(0) * 6 + u8(0) * 5 + u16(0) * 5 + u32(0) + u8(0) * 2 + u32(0)
            + u8(2)),
        msg(368),
        msg(368),
        msg(376, u16(1) + wide("Party") + wide("TAGXY") + u16(0xFFFF) + u8(0) * 4 + u16(0) * 2 + u8(0) * 4
            + u16(0) * 2 + u32(0) * 3 + u8(0)),
        msg(377, u32(4) + u16(3) + u8(6)),
        msg(377, u32(99) + u16(0) + u8(0)),
        msg(374, u32(4) + u16(0)),
        msg(370, u32(4)),
        msg(371, u32(4)),
    ]),
    "manifests": b"".join([
        map_info(1, 0, 0, 1, 0, 0),
        msg(408, u8(0)),
        msg(406, u16(10) + bytes([2, 0, 10, 0, 0, 0, 254, 1, 0, 255])),
        msg(408, u8(1)),
        msg(406, u16(6) + bytes([1, 0, 5, 0, 0, 0])),
        msg(407, u8(0) + u16(3) + u32(9)),
        msg(407, u8(5) + u16(3) + u32(9)),
        msg(408, u8(2)),
        msg(406, u16(1) + b"x"),
        msg(415, u8(3) + u16(10) + u32(4) + u16(11) + u32(0) + u16(900) + u32(1)),
        msg(398),
        msg(405, u32(0) + u32(0) + u32(0) + u16(0) + u8(0) + u8(0) + bytes(8)),
        msg(405, u32(0x1234) + u32(0x7FC00000) + u32(0) + u16(0) + u8(200) + u8(0) + bytes(8)),
        msg(421, bytes(24) + u32(1) + u8(0xFD) + u16(900) + u8(1) + u32(0)),
        msg(401, u16(900)),
        msg(421, bytes(24) + u32(1) + u8(0xFD) + u16(3) + u8(1) + u32(0)),
        msg(401, u16(3)),
        msg(420, u32(9) + u16(3) + u8(0) + u32(1) + u8(0) + u8(0) + u32(0x1234) + u32(0) + u32(0) + u16(0)
            + u8(9) + u8(1) + wide("Hero") + bytes(8)),
        msg(393),
    ]),
    "config": b"".join([
        msg(389, wide("MobileHUD") + u32(1)),
        msg(387, wide("MobileHUD") + u32(0)),
        msg(388, wide("Caf\u00e9") + wide("text")),
        msg(389, wide("N" * 126) + u32(2)),
    ]),
}


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
for name, stream in STREAMS.items():
    write(name + "-whole", u8(255) + stream)
    write(name + "-7", u8(6) + stream)
