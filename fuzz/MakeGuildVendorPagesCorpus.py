#!/usr/bin/env python3
"""Writes the seed corpus of FuzzGuildVendorPages: for each guild page of the vendor window a
record, the player's guild, rank, cape, gold and faction totals, then actions (two bytes each:
action, argument): clicks, replies, joining and leaving, gold, stats, picks, typed names and the
designer's pickers; and the same with the server's hostile values."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "GuildVendorPages")

SERVICES = {5: 0, 6: 1, 8: 2, 9: 3}
GOOD_CAPE = [0x18, 0x2F, 0x3A, 4, 5, 6, 7]


def seed(service, value, w0, w1, guilded, rank, cape, gold, stat1, stat3, faction, actions):
    out = bytes([SERVICES[service]]) + struct.pack("<III", value, w0, w1)
    out += bytes([guilded, rank]) + struct.pack("<7I", *cape) + struct.pack("<III", gold, stat1, stat3)
    out += bytes([faction])
    for action, arg in actions:
        out += bytes([action, arg])
    return out


CLICKS = [(0, i) for i in range(8)]
SEEDS = {
    "services": seed(5, 0, (1 << 3) | (1 << 12) | (1 << 14), 1 << 3, 1, 5, GOOD_CAPE, 60000, 0, 0, 0,
                     [(7, 3), (0, 1), (1, 1), (7, 12), (0, 1), (2, 0x31), (7, 0x8c)] + CLICKS),
    "services-hostile": seed(5, 0, 0xFFFFFFFF, 0xFFFFFFFF, 1, 9, GOOD_CAPE, 0xFFFFFFFF, 0, 0, 0,
                             [(7, i) for i in range(16)] + CLICKS + [(1, 1), (2, 0xFD)]),
    "register": seed(8, 100, 0, 0, 0, 0, GOOD_CAPE, 100, 0, 0, 0,
                     [(8, 0), (0, 0), (2, 2 | (14 << 2)), (0, 0), (3, 5), (4, 0), (0, 1)]),
    "register-guilded": seed(8, 0xFFFFFFFF, 0, 0, 1, 3, GOOD_CAPE, 0, 0, 0, 1,
                             [(4, 0), (8, 0), (3, 5), (4, 0), (0, 0)] + CLICKS),
    "tabard": seed(9, 500, 0, 0, 1, 5, GOOD_CAPE, 1000, 0, 0, 1,
                   [(9, 0), (9, 1), (9, 2), (9, 0x80), (7, 171), (0, 3), (0, 0x15), (2, 3), (0, 6), (1, 3)]
                   + CLICKS),
    "tabard-bad-cape": seed(9, 500, 0, 0, 1, 5, [0x100, 0xFFFFFFFF, 300, 9, 32, 172, 0xFFFFFFFF], 1000, 0, 0, 1,
                            [(9, 0x81), (9, 0x82), (9, 0x80), (0, 0), (4, 0), (3, 5)] + CLICKS),
    "tabard-empty": seed(9, 0, 0, 0, 0, 0, GOOD_CAPE, 0, 0, 0, 0, [(3, 4), (0, 1), (4, 0), (0, 0)]),
    "faction": seed(6, 0, 0, 0, 1, 3, GOOD_CAPE, 0, 5000, 10, 0,
                    [(8, 3), (8, 1), (0, 0), (2, 1 | (9 << 2)), (6, 100), (6, 0xff), (1, 1), (4, 0), (3, 2)]),
    "faction-hostile": seed(6, 0, 7, 0, 1, 3, GOOD_CAPE, 0, 0xFFFFFFFF, 0xFFFFFFFF, 9,
                            [(8, 3), (0, 0), (1, 1), (2, 1)]),
}


def main():
    os.makedirs(here, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
