#!/usr/bin/env python3
"""Writes the seed corpus of FuzzModelCollision: collision data containers (type 2) with class
words, record tables, cylinders and plane groups of every kind, whole, cut short and of other
versions."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ModelCollision")


def words(*values):
    return b"".join(struct.pack("<I", v) for v in values)


def container(chunks, kind=2):
    out = b"fflh" + bytes([kind])
    for cid, body in chunks:
        out += words(cid, len(body)) + body
    return out


def planes(groups):
    body = words(1, len(groups))
    for kind, n in groups:
        body += words(kind, n) + b"".join(words(kind, i, 0, 0) for i in range(n))
    return body


seeds = {
    "whole": container([(4004, words(2, 2) + bytes(32)), (4007, words(1, 1) + bytes(16)),
                        (4011, planes([(k, k + 1) for k in range(5)])), (4012, words(1, 0x30, 0x40))]),
    "short": container([(4004, words(2, 9) + bytes(16)), (4011, planes([(0, 3)])[:-8]), (4012, words(1, 1))]),
    "versions": container([(4004, words(1, 1) + bytes(16)), (4007, words(1, 0)), (4011, words(2, 1, 0, 0)),
                           (4012, words(2, 1, 2))]),
    "badkind": container([(4011, planes([(1, 1), (7, 1), (2, 1)]))]),
    "map": container([(4012, words(1, 1, 2))], kind=1),
}

os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
