#!/usr/bin/env python3
"""Writes the seed corpus of FuzzFileDepend: depend tables (good ones, with dependencies, a
cycle, a missing dependency, and each kind of fault), each followed by a request."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "FileDepend")


def words(*values):
    return b"".join(struct.pack("<I", v) for v in values)


def request(*base_ids):
    return words(0xFFFFFFFF, *base_ids)


CASES = {
    "empty": words(0) + request(1),
    "chain": words(0, 101, 1, 0, 102, 2, 1, 0, 103, 3, 2, 1, 0) + request(3, 1),
    "diamond": words(0, 110, 10, 1, 2, 0, 120, 20, 2, 3, 0, 101, 1, 0, 102, 2, 0, 103, 3, 0) + request(10, 20),
    "cycle": words(0, 104, 4, 5, 0, 105, 5, 4, 0, 106, 6, 6, 0) + request(4, 6),
    "missing": words(0, 101, 1, 99, 0) + request(1, 99),
    "repeat": words(0, 101, 1, 0, 102, 1, 0) + request(1),
    "unterminated": words(0, 101, 1, 2),
    "old-version": words(0, 0x80000001, 1, 0),
    "short": bytes([0, 0, 0, 0, 7, 0, 0]),
}

os.makedirs(here, exist_ok=True)
for name, data in CASES.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
