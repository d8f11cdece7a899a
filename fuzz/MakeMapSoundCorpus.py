#!/usr/bin/env python3
"""Writes seed map sound chunks for the map sound fuzz target into FuzzMapSoundLoad/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(defaults, emitters, count=None, end=True):
    out = struct.pack('<II', 0x6D736E64, 2) + b'\x00' + struct.pack('<HH', *defaults)
    out += b'\x01' + struct.pack('<H', len(emitters) if count is None else count)
    for e in emitters:
        # ambient, music, x, y, inner, outer, middle
        out += struct.pack('<HHiiIII', *e)
    if end:
        out += b'\xff'
    return out


SEEDS = {
    'empty': chunk((0xFFFF, 0xFFFF), []),
    'defaults': chunk((0, 1), []),
    'emitters': chunk((0, 1), [(0, 1, 0, 0, 10, 30, 20), (2, 0xFFFF, 50, -20, 5, 5, 5), (1, 2, 3, 4, 0, 9, 9)]),
    'bad-index': chunk((0, 7), [(0, 1, 0, 0, 10, 30, 20)]),
    'count-past-end': chunk((0, 1), [(0, 1, 0, 0, 10, 30, 20)], count=900),
    'no-end': chunk((0, 1), [(0, 1, 0, 0, 10, 30, 20)], end=False),
}

os.makedirs(os.path.join(HERE, 'FuzzMapSoundLoad'), exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(HERE, 'FuzzMapSoundLoad', name), 'wb') as f:
        f.write(data)
