#!/usr/bin/env python3
"""Writes CjkWeights.inc: one byte per ideograph U+4E00-U+9FA5 whose bits name the locale
character sets that hold it (see the CJK_ constants of Char.h). The sets come from the standard
code pages of Python's own codecs; run again only when the choice of sets changes."""
import os

FIRST, LAST = 0x4E00, 0x9FA5


def ideographs(codec, leads, trails):
    found = set()
    for lead in leads:
        for trail in trails:
            try:
                text = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            if len(text) == 1 and FIRST <= ord(text) <= LAST:
                found.add(ord(text))
    return found


EUC_TRAILS = range(0xA1, 0xFF)
BIG5_TRAILS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))

bits = {
    0x01: ideographs("euc_kr", range(0xA1, 0xFF), EUC_TRAILS),
    0x04: ideographs("euc_jp", range(0xB0, 0xD0), EUC_TRAILS),  # rows 16-47
    0x08: ideographs("euc_jp", range(0xD0, 0xF5), EUC_TRAILS),  # rows 48-84
    0x10: ideographs("big5", range(0xA4, 0xC7), BIG5_TRAILS),  # frequently used
    0x40: ideographs("gb2312", range(0xB0, 0xF8), EUC_TRAILS),
}
bits[0x80] = set(range(FIRST, LAST + 1)) - bits[0x40]

weights = [0] * (LAST - FIRST + 1)
for bit, chars in bits.items():
    for ch in chars:
        weights[ch - FIRST] |= bit

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "CjkWeights.inc")
with open(out, "w") as f:
    f.write("// Made by MakeCjkWeights.py; do not edit.\n")
    f.write("// Bit counts: " + ", ".join(f"0x{b:02X} {len(c)}" for b, c in sorted(bits.items())) + ".\n")
    f.write("constexpr uint8_t s_cjkWeights[] = {\n")
    for i in range(0, len(weights), 24):
        f.write("    " + ",".join(str(w) for w in weights[i:i + 24]) + ",\n")
    f.write("};\n")
