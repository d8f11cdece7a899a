#!/usr/bin/env python3
"""Writes the seed corpus of FuzzAccountCode: template codes as chat and template files carry them,
valid ones of both kinds, legacy leading nibbles, a refused version, codes cut short and codes
followed by other text."""
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "AccountCode")

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def code(fields):
    """fields: (bits, value) pairs, least significant bit first, six bits to a character."""
    bits = []
    for width, value in fields:
        bits += [(value >> i) & 1 for i in range(width)]
    while len(bits) % 8:
        bits.append(0)
    text = ""
    for i in range(0, len(bits), 6):
        chunk = bits[i:i + 6] + [0] * (6 - len(bits[i:i + 6]))
        text += ALPHABET[sum(b << k for k, b in enumerate(chunk))]
    return text


def skill(nibble=14, version=0, primary=1, secondary=0, attribs=(), skills=(0,) * 8):
    f = [(4, nibble)] + ([(4, version)] if nibble in (14, 15) else [])
    f += [(2, 0), (4, primary), (4, secondary), (4, len(attribs)), (4, 2)]
    for a, r in attribs:
        f += [(6, a), (4, r)]
    f += [(4, 4)] + [(12, s) for s in skills]
    return code(f)


def equip(nibble=15, version=0, items=()):
    f = [(4, nibble)] + ([(4, version)] if nibble in (14, 15) else [])
    f += [(4, 9), (4, 9), (3, len(items))]
    for slot, index, color, upgrades in items:
        f += [(3, slot), (9, index), (2, len(upgrades)), (4, color)] + [(9, u) for u in upgrades]
    return code(f)


SEEDS = {
    "skill-smallest": "OQAAAAAAAAAAAAAA",
    "equip-empty": "PkJA",
    "skill-trailing": "OQAAAAAAAAAAAAAA and more text",
    "skill-attribs": skill(primary=1, secondary=2, attribs=[(0, 12), (1, 3)], skills=(1, 2, 3, 4, 0, 0, 0, 3435)),
    "skill-legacy": skill(nibble=3),
    "skill-legacy-one": skill(nibble=1),
    "equip-items": equip(items=[(2, 342, 13, [0, 200, 389]), (4, 0, 0, [])]),
    "equip-legacy": equip(nibble=1, items=[(1, 5, 2, [7])]),
    "equip-version-1": equip(version=1),
    "equip-colour-1": equip(items=[(0, 1, 1, [])]),
    "cut-short": "OQAAAAAAAAAAAA",
    "not-a-code": "Hello, world!",
}

os.makedirs(here, exist_ok=True)
for name, text in SEEDS.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(text.encode("latin-1"))
