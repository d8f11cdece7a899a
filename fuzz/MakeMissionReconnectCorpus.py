#!/usr/bin/env python3
"""Writes the seed corpus of FuzzMissionReconnect: reconnect records of build 7 written at minute
1000 (the target reads them at minute 1005), one valid and the rest broken one way each."""
import os
import struct
import zlib

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "MissionReconnect")


def record(version=1, build=7, minutes=1000):
    body = struct.pack("<BIIII", version, build, 0x21, 248, 1) + bytes(range(0xA0, 0xB8))
    body += struct.pack("<II", 0x11223344, 1) + bytes(range(1, 17)) + struct.pack("<I", minutes)
    return body + struct.pack("<I", zlib.crc32(body))


good = record()
RECORDS = {
    "valid": good,
    "old": record(minutes=990),
    "future": record(minutes=1010),
    "other-build": record(build=8),
    "version-2": record(version=2),
    "bad-crc": good[:69] + bytes([good[69] ^ 1]) + good[70:],
    "short": good[:72],
    "long": good + b"\0",
    "empty": b"",
}

os.makedirs(here, exist_ok=True)
for name, data in RECORDS.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
