#!/usr/bin/env python3
"""Writes the seed corpus of FuzzMissionCli: deciphered server streams of the mission client's
map-state messages (byte 0 the chunk size less one), including out-of-range map information, an
over-long collected text and strings at their capacity."""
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
}


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
for name, stream in STREAMS.items():
    write(name + "-whole", u8(255) + stream)
    write(name + "-7", u8(6) + stream)
