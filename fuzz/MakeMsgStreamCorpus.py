#!/usr/bin/env python3
"""Writes the seed corpus of FuzzMsgStream: server streams of the sample protocol
(Testing/MsgSample.h) in their deciphered wire form, cut into chunks of several sizes, and a few
raw handshakes."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "MsgStream")


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def wide(text):
    return u16(len(text)) + text.encode("utf-16-le")


def msg(mid, body=b""):
    return u16(mid) + body


STREAM = b"".join([
    msg(24, u16(3) + u32(1) + u32(2) + u32(3)),
    msg(25, u16(0xBEEF) + b"\x7a" + bytes([2]) + u32(10) + u32(20)),
    msg(26, wide("Hello")),
    msg(27, u32(0xD0D0D0D0) + u32(1) + u32(2) + u32(3) + u32(4) + u32(5) + u32(6) + b"\xef\xcd\xab" + b"blob"
        + u16(2) + b"\x34\x12\x78\x56" + wide("abc") + b"\x7f" + b"12345678" + bytes([2])
        + u16(3) + b"\x09\x08\x07" + wide("x") + u16(0) + wide("")),
    msg(28, wide("long " * 40)),
    msg(29, bytes([5]) + u32(1) + u32(2) + u32(3) + u32(4) + u32(5)),
    msg(30),
])


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(here, exist_ok=True)
    for chunk in (1, 7, 128):
        write("stream-%d" % chunk, bytes([(chunk - 1) << 1]) + STREAM)
    write("stream-refused", bytes([0]) + msg(24, u16(1) + u32(0xDEADBEEF)) + msg(30))
    write("stream-bad-count", bytes([6]) + msg(24, u16(9)) + b"\x00" * 36)
    write("stream-bad-string", bytes([6]) + msg(26, u16(256)))
    mask = bytes(range(20))
    write("handshake-reply", bytes([1 | (21 << 1)]) + bytes([1, 22]) + mask + STREAM[:40])
    write("handshake-split", bytes([1]) + bytes([1, 22]) + mask + bytes([0x55]) * 9)
    write("handshake-refusal", bytes([1 | (3 << 1)]) + bytes([2, 6]) + u32(17))
    write("handshake-bad", bytes([1 | (8 << 1)]) + bytes([1, 21]) + mask[:19])


if __name__ == "__main__":
    main()
