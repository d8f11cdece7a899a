#!/usr/bin/env python3
"""Writes the seed byte code of the sound-script fuzz target into FuzzSoundScript/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def push(v):
    return bytes([2]) + struct.pack('<i', v)


def jump(op, offset):
    return bytes([op]) + struct.pack('<H', offset)


SEEDS = {
    # play string 0, wait, play the empty name, wait for children
    'play-wait': push(0) + bytes([13]) + push(20) + bytes([11]) + push(1) + bytes([13, 27]),
    # a counted loop in register 0 with a random wait
    'loop': push(3) + bytes([1, 0]) + push(1) + push(5) + bytes([12, 11]) + bytes([0, 0]) + push(-1) +
    bytes([4, 1, 0]) + jump(8, 5),
    # play-record instructions before a play
    'record': push(50) + bytes([14]) + push(80) + bytes([15]) + push(150) + bytes([16]) + push(1) + bytes([17]) +
    push(0) + bytes([19]) + push(100) + push(-300) + bytes([20]) + push(2) + bytes([43]) + push(0) + bytes([13]),
    # music, reverb, values and variables
    'music': push(0) + push(0) + push(0) + push(0) + bytes([26, 30]) + push(4) + bytes([29]) + push(50) + push(100) +
    bytes([42]) + push(7) + push(9) + bytes([44]) + push(9) + bytes([45, 46, 47, 34, 35, 38, 31, 32, 25, 33, 36]),
    # stack misuse and random pairs
    'stack': bytes([3, 4, 5, 6, 28, 40]) + push(1) + push(2) + push(3) + bytes([39]) + push(-2**31) + push(2**31 - 1) +
    bytes([12]) + push(9) + push(200) + push(100) + bytes([41]),
    # bad opcodes and cut instructions
    'bad': bytes([48, 255, 2, 1]),
}

os.makedirs(os.path.join(HERE, 'FuzzSoundScript'), exist_ok=True)
for name, code in SEEDS.items():
    with open(os.path.join(HERE, 'FuzzSoundScript', name), 'wb') as f:
        f.write(code)
