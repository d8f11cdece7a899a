#!/usr/bin/env python3
"""Writes the seed corpus of FuzzFriendNotify: runs of friend notifications (a code selector byte:
0 update, 1 rename, 2 value, 3 status, 4 another code; a 16-bit size; the payload): entries added,
changed, renamed and removed, errors, and hostile payloads."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "FriendNotify")


def u32(v):
    return struct.pack("<I", v)


def name(text):
    data = text.encode("utf-16-le")[:40]
    return data + b"\0" * (40 - len(data))


def guid(first):
    return bytes([first]) + b"\0" * 14 + bytes([0x5A if first else 0])


def note(selector, payload):
    return struct.pack("<BH", selector, len(payload)) + payload


def update(error, category, gid, character, friend):
    return note(0, u32(error) + u32(category) + guid(gid) + name(character) + name(friend))


def rename(error, gid, new):
    return note(1, u32(error) + guid(gid) + name(new))


def value(friend, v):
    return note(2, name(friend) + u32(v) + u32(0) * 3)


def status(gid, friend, character, s):
    return note(3, guid(gid) + name(friend) + name(character) + u32(s))


STREAMS = {
    "entries": b"".join([
        update(0, 1, 5, "Char", "Alba"), update(0, 2, 6, "Grim", "GrimAcct"), value("Alba", 7),
        status(5, "Alba", "Char2", 2), status(0, "Alba", "", 9), rename(0, 5, "Alda"), rename(3, 5, "X"),
        update(0, 1, 6, "Grimmer", "GrimAcct"), update(0, 4, 0, "", "GrimAcct"), update(12, 1, 0, "", "Vex"),
        update(0, 0, 0, "", "Alda"), update(0, 1, 7, "", "Alba"), note(4, b""),
    ]),
    "hostile": b"".join([
        note(0, u32(0)), note(1, b""), note(2, b"\1"), note(3, u32(1)),
        note(0, u32(0) + u32(1) + guid(1) + b"a" * 40 + b"b" * 40), update(0, 1, 0, "C", ""),
        update(0, 1, 1, "C", "One"), update(0, 1, 2, "D", "Two"), rename(0, 2, "One"), rename(0, 2, ""),
        update(0, 7, 1, "", "One"), status(1, "One", "", 0xFFFFFFFF),
    ]),
}

os.makedirs(here, exist_ok=True)
for key, stream in STREAMS.items():
    with open(os.path.join(here, key), "wb") as f:
        f.write(stream)
