#!/usr/bin/env python3
"""Writes Engine/Sound/Mp3/Mp3Tables.cpp, the numeric tables of the MP3 decoder, from the
plain-text table files of the MPEG audio standard.

    python3 tools/GenMp3Tables.py <folder of the table files> [output file]

The input files are checked against their known SHA-256 sums first, so the checked-in tables can
only be regenerated from the same numbers. The output also carries a 64-bit FNV-1a sum of every
table's values, which the decoder's tests recompute from the compiled arrays.
"""
import hashlib
import os
import sys

SHA256 = {
    "bitrate_layer3.txt": "adc81dbb9a2f3d37fbccf582ed394cc7d3014aea5f1584211a13353cd1878254",
    "huffman_codes.txt": "da93eb6ba772f8c70f91f680a0e16f18e2011d49c118363187f6e2391dad9ddf",
    "huffman_count1.txt": "6d74329880eb8c8142d097c5a33eccadbb55dfe1ccb2a3981443e8ab94f27941",
    "huffman_tables.txt": "d043944bb6572635dfc67e31e2283c0f66d0765bdaa593873337486881eb75a6",
    "lsf_nr_of_sfb.txt": "0fb73c30fc33262a8dbcfafca7878dcd5b98005ea1f171bbe58d2c0cc4c7946b",
    "lsf_scalefac_compress.txt": "c485ed159161f744be0bc95fb0f288098ef4319217a76be119004392cd9d4278",
    "pretab.txt": "db9ebc62ec2e46eca49bb101ca2194a01cf7a20076f26a2a6181eb340bc15eb8",
    "samplerate.txt": "034ef02f0fa46e729c2760006317dc1da944ce0ad2cc51d2160b7d3519a6460d",
    "sfb_long.txt": "3eef7da52767c38b67a28041891f6b7ed13fbd6a36113c1303b7d13922d22ccc",
    "sfb_short.txt": "ffbaa31506f962a4398b3bd44b59ce3fad81e8ef0c4530d0abf867651e268948",
    "slen_mpeg1.txt": "e80497e063fda11e70c7ce80a65bc9a438e8866f67771c404370c31033e4cc9c",
    "synth_window_d.txt": "d6e175fcae43324595735713b880c98780140f3057f29d3f696645d54cf8b51a",
}

# End marker of a compact Huffman description (where the next entry's x byte would be).
HUFF_END = 100


def records(folder, name):
    with open(os.path.join(folder, name), encoding="ascii") as f:
        return [line.split() for line in f if line.strip() and not line.startswith("#")]


def fnv64(values):
    h = 0xCBF29CE484222325
    for v in values:
        for b in (v & 0xFFFFFFFF).to_bytes(4, "little"):
            h ^= b
            h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def huffman(folder):
    """Compact descriptions: per table with codewords, 5-byte entries {x, y, len, code lo, code hi}
    where bit k of the 16-bit code is the k-th of its last min(len, 16) bits in stream order."""
    directory = records(folder, "huffman_tables.txt")
    codes = {}
    for t, x, y, n, bits in records(folder, "huffman_codes.txt"):
        codes.setdefault(int(t), []).append((int(x), int(y), int(n), bits))
    for t, v, w, x, y, value, n, bits in records(folder, "huffman_count1.txt"):
        codes.setdefault(int(t), []).append((int(value), int(value), int(n), bits))
    desc = []
    start = {}
    for t in sorted(codes):
        start[t] = len(desc)
        for x, y, n, bits in codes[t]:
            assert len(bits) == n and 1 <= n <= 19
            assert bits[: max(0, n - 16)] == "0" * max(0, n - 16)
            tail = bits[-16:]
            word = sum(1 << j for j, c in enumerate(tail) if c == "1")
            desc += [x, y, n, word & 0xFF, word >> 8]
        desc.append(HUFF_END)
    slots = []
    for t, kind, codes_from, linbits, size in directory:
        t, codes_from, linbits = int(t), int(codes_from), int(linbits)
        # Slots 4 and 14 have no table of their own; the decoder reads them with 5's and 15's codes.
        source = {"zero": -1, "unused": {4: 5, 14: 15}.get(t, -1)}.get(kind, codes_from)
        slots.append((start[source] if source >= 0 else -1, linbits))
    assert len(slots) == 34
    return desc, slots


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "Engine", "Sound", "Mp3", "Mp3Tables.cpp")
    for name, digest in SHA256.items():
        with open(os.path.join(folder, name), "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != digest:
                sys.exit(f"{name}: checksum differs from the known table file")

    desc, slots = huffman(folder)
    sfb_long = [[int(v) for v in r[4:]] for r in records(folder, "sfb_long.txt")]
    sfb_short = [[int(v) for v in r[4:]] for r in records(folder, "sfb_short.txt")]
    assert all(len(r) == 23 for r in sfb_long) and all(len(r) == 14 for r in sfb_short)
    slen1 = [[int(r[1]), int(r[2])] for r in records(folder, "slen_mpeg1.txt")]
    nr = [[int(v) for v in r[2:]] for r in records(folder, "lsf_nr_of_sfb.txt")]
    # One u16 per (case, scalefac_compress): slen0..slen3 in nibbles 0..3; plus row and preflag.
    lsf_slen, lsf_row = [], []
    for case, sfc, row, s0, s1, s2, s3, pre, iscale in records(folder, "lsf_scalefac_compress.txt"):
        lsf_slen.append(int(s0) | int(s1) << 4 | int(s2) << 8 | int(s3) << 12)
        lsf_row.append(int(row) | int(pre) << 4)
    assert len(lsf_slen) == 1024
    pretab = [int(r[1]) for r in records(folder, "pretab.txt")]
    bitrate = [[int(v) for v in r[1:]] for r in sorted(records(folder, "bitrate_layer3.txt"), key=lambda r: int(r[0]))]
    rates = {(int(r[2]), int(r[1])): [int(v) for v in r[3:]] for r in records(folder, "samplerate.txt")}
    samplerate = rates[(0, 1)] + rates[(0, 0)] + rates[(1, 0)]  # MPEG-1, MPEG-2, MPEG-2.5
    window = [int(r[2]) for r in records(folder, "synth_window_d.txt")]
    assert len(window) == 512

    tables = [
        ("MP3_HUFF_DESC", "uint8_t", desc, 20),
        ("MP3_HUFF_SLOT_DESC", "int16_t", [s[0] for s in slots], 12),
        ("MP3_HUFF_SLOT_LINBITS", "uint8_t", [s[1] for s in slots], 17),
        ("MP3_SFB_LONG", "uint16_t", sum(sfb_long, []), 23),
        ("MP3_SFB_SHORT", "uint8_t", sum(sfb_short, []), 14),
        ("MP3_SLEN1", "uint8_t", sum(slen1, []), 16),
        ("MP3_LSF_NR_OF_SFB", "uint8_t", sum(nr, []), 12),
        ("MP3_LSF_SLEN", "uint16_t", lsf_slen, 12),
        ("MP3_LSF_ROW", "uint8_t", lsf_row, 24),
        ("MP3_PRETAB", "uint8_t", pretab, 22),
        ("MP3_BITRATE_KBPS", "uint16_t", sum(bitrate, []), 15),
        ("MP3_SAMPLE_RATE", "uint16_t", samplerate, 3),
        ("MP3_SYNTH_WINDOW_K", "int32_t", window, 12),
    ]
    lines = [
        "// Generated by tools/GenMp3Tables.py from the MPEG audio layer III table files; do not edit.",
        "// Input SHA-256:",
    ]
    lines += [f"//   {name} {digest}" for name, digest in sorted(SHA256.items())]
    lines += ['#include "Engine/Sound/Mp3/Mp3Tables.h"', "", "// clang-format off"]
    for name, ctype, values, per_line in tables:
        lines.append(f"const {ctype} {name}[{len(values)}] = {{")
        for i in range(0, len(values), per_line):
            lines.append("    " + ", ".join(str(v) for v in values[i : i + per_line]) + ",")
        lines.append("};")
    lines.append("")
    lines.append("const Mp3TableSum MP3_TABLE_SUMS[MP3_TABLE_SUM_COUNT] = {")
    for name, ctype, values, per_line in tables:
        lines.append(f'    {{"{name}", {len(values)}, 0x{fnv64(values):016X}ull}},')
    lines.append("};")
    lines.append("// clang-format on")
    with open(out, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print(f"wrote {out}: {len(tables)} tables, {len(desc)} Huffman description bytes")


if __name__ == "__main__":
    main()
