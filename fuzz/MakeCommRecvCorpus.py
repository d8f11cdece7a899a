#!/usr/bin/env python3
"""Writes the seed corpus of FuzzCommRecv: deciphered server streams of resend requests (byte 0 the
chunk size less one) for filled, empty and out-of-range ring slots, and a message the client does
not know."""
import os
import struct

from MakeMsgStreamCorpus import msg, u32

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "CommRecv")

STREAMS = {
    "resend": b"".join(msg(262, u32(i)) for i in (0, 1, 2, 3, 15, 16, 0xFFFFFFFF)),
    "unknown": msg(262, u32(0)) + msg(263, u32(1)),
}


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


os.makedirs(here, exist_ok=True)
for name, stream in STREAMS.items():
    write(name + "-whole", struct.pack("<B", 255) + stream)
    write(name + "-3", struct.pack("<B", 2) + stream)
