#!/usr/bin/env python3
"""Prints the 256-word table of the program's table hash (HashBytes) as C++ initialiser rows.

The first four words are fixed; the rest come from a 64-bit xorshift-multiply sequence with a
fixed seed, skipping any repeat, so the table is the same every time this runs. The table is
generated once and checked in (Base/Rtl/HashBytes.cpp); its words must never change, because
hashes computed with it select slots of tables and random seeds."""

FIRST = [0x2EB3C21D, 0xA6F1D482, 0xBE24628F, 0x35699E30]
SEED = 0x9E3779B97F4A7C15


def words():
    table = list(FIRST)
    state = SEED
    while len(table) < 256:
        state ^= (state >> 12) & 0xFFFFFFFFFFFFFFFF
        state ^= (state << 25) & 0xFFFFFFFFFFFFFFFF
        state ^= (state >> 27) & 0xFFFFFFFFFFFFFFFF
        word = ((state * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF) >> 32
        if word not in table:
            table.append(word)
    return table


def main():
    table = words()
    for row in range(0, 256, 6):
        print("    " + ", ".join("0x%08X" % w for w in table[row:row + 6]) + ",")


if __name__ == "__main__":
    main()
