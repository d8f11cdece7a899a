#!/usr/bin/env python3
"""Writes the seed corpus of FuzzSkillVendorPages: deciphered server streams of the character
client's vendor, list, skill and stat messages (byte 0 the chunk size less one) that open the skill
trainer, customize and skill unlock pages and feed them: a trainer's pairs with flags, an unlock
vendor's two lists, skills learned and unlocked, refusals and completions, and ids that name no
skill (0, the table's size, the largest word)."""
import os
import struct

from MakeMsgStreamCorpus import msg, u16, u32

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "SkillVendorPages")

SKILL_COUNT = 3436
FLAG = 0x80000000


def u8(v):
    return struct.pack("<B", v)


def words(values):
    return u16(len(values)) + b"".join(u32(v) for v in values)


def vendor_open(agent):  # 196
    return msg(196, u32(agent))


def vendor_value(service, v):  # 195
    return msg(195, u8(service) + u32(v))


def list0(values):  # 215
    return msg(215, words(values))


def list1(values):  # 249
    return msg(249, words(values))


def flags(service):  # 203: the accumulated list as pairs
    return msg(203, u8(service))


def lists_both(kind):  # 225
    return msg(225, u8(kind))


def known_add(skill, copies):  # 220
    return msg(220, u16(skill) + u32(copies))


def failed(service, code):  # 198
    return msg(198, u8(service) + u32(code))


def done(service):  # 204
    return msg(204, u8(service))


def stats(values):  # 233
    return msg(233, b"".join(u32(v) for v in values))


POINTS = stats([100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5000, 0, 2, 2])

STREAMS = {
    "trainer": b"".join([
        POINTS, vendor_open(90), list0([9, 11 | FLAG, 3]), flags(10), known_add(9, 1), known_add(11, 1),
        failed(10, 4), failed(10, 99),
    ]),
    "trainer-bad-ids": b"".join([
        POINTS, vendor_open(90), list0([0, SKILL_COUNT | FLAG, 0x7FFFFFFF, 5]), flags(10), known_add(5, 1),
        known_add(3, 1),
    ]),
    "unlock": b"".join([
        POINTS, vendor_open(91), vendor_value(16, 0), list0([22, 30]), list1([42, 55]), lists_both(16),
        done(16), failed(16, 3), lists_both(16),
    ]),
    "unlock-bad-ids": b"".join([
        POINTS, vendor_open(91), vendor_value(16, 0), list0([0, SKILL_COUNT]), list1([0xFFFFFFFF, 40, 44]),
        lists_both(16), list0([1]), list1([2]), lists_both(3),
    ]),
    "customize": b"".join([
        vendor_open(92), vendor_value(4, 80), failed(4, 2), done(4), vendor_value(4, 0xFFFFFFFF),
    ]),
    "all-pages": b"".join([
        POINTS, vendor_open(93), vendor_value(4, 80), list0([9, 10 | FLAG]), flags(10), vendor_value(16, 0),
        list0([22]), list1([55]), lists_both(16), vendor_value(17, 0), vendor_value(255, 0),
    ]),
}


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
write("empty", b"")
for name, stream in STREAMS.items():
    write(name + "-whole", u8(255) + stream)
    write(name + "-7", u8(6) + stream)
