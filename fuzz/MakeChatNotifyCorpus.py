#!/usr/bin/env python3
"""Writes the seed corpus of FuzzChatNotify: runs of chat notifications (byte 0 bit 0 delivers
whispers at once; then each a code byte, a 16-bit size and the data): whispers, request results of
the codes with their own handling, notices, and short or unterminated data."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ChatNotify")


def u32(v):
    return struct.pack("<I", v)


def wide(text, chars):
    data = text.encode("utf-16-le")[: 2 * chars]
    return data + b"\0" * (2 * chars - len(data))


def note(code, payload):
    return struct.pack("<BH", code, len(payload)) + payload


def whisper(name, text):
    return note(45, u32(0) + wide(name, 20) + wide(text, len(text) + 1))


def result(code, number, name, text):
    return note(46, u32(code) + u32(number) + wide(name, 512) + wide(text, 512))


STREAMS = {
    "whispers": [whisper("Ann", "hello"), whisper("Ann", "again"), whisper("Bo\x01b", "x\x03y")],
    "results": [result(c, 3, "Ann", "note") for c in (0, 2, 118, 231, 91)],
    "notices": [note(47, u32(1)), note(47, u32(0)), note(48, bytes(16)), note(49, u32(0) + wide("", 20) + wide("ok", 3)),
                note(50, u32(31)), note(7, b"")],
    "hostile": [note(45, u32(0) + wide("A" * 20, 20) + wide("x", 2)), note(45, u32(0) + wide("Ann", 20) + b"x\0y"),
                note(46, u32(2) + u32(0) + wide("n" * 512, 512) + wide("", 512)), note(46, u32(2)),
                note(49, u32(5) + wide("", 20) + wide("open", 4)), note(50, b"\1"), note(47, b"")],
}


os.makedirs(here, exist_ok=True)
for name, notes in STREAMS.items():
    for deliver in (0, 1):
        with open(os.path.join(here, "%s-%d" % (name, deliver)), "wb") as f:
            f.write(bytes([deliver]) + b"".join(notes))
