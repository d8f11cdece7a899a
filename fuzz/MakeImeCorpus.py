#!/usr/bin/env python3
"""Writes the seed inputs of FuzzIme: a mode byte, a flags byte, then seven sections (candidate
list, clause boundaries, attributes, private data, two pointed-to blocks, text), each a 16-bit
length and its bytes."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "Ime")
os.makedirs(out, exist_ok=True)


def section(data):
    return struct.pack("<H", len(data)) + data


def candidates(strings, encode, selection=0, page_start=0, page_size=9, unit=2):
    count = len(strings)
    offsets, body = [], b""
    base = 24 + 4 * count
    for s in strings:
        offsets.append(base + len(body))
        body += encode(s) + b"\0" * unit
    header = struct.pack("<6I", base + len(body), 1, count, selection, page_start, page_size)
    return header + b"".join(struct.pack("<I", o) for o in offsets) + body


def wide(s):
    return s.encode("utf-16-le")


def seed(name, mode, flags, cands=b"", clauses=b"", attrs=b"", private=b"", block1=b"", block2=b"", text=b""):
    data = bytes([mode, flags]) + b"".join(section(x) for x in (cands, clauses, attrs, private, block1, block2, text))
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def pointer_at(offset, size, target):
    block = bytearray(size)
    block[offset:offset + 4] = struct.pack("<I", target)
    return bytes(block)


def reading_block(len_at, cursor_at, chars_at, chars, length, cursor=0, size=200):
    block = bytearray(max(size, chars_at + len(chars), cursor_at + 4))
    block[len_at:len_at + 4] = struct.pack("<I", length)
    block[cursor_at:cursor_at + 4] = struct.pack("<I", cursor)
    block[chars_at:chars_at + len(chars)] = chars
    return bytes(block)


# Japanese: a page of candidates, clauses and attributes.
seed("japanese", 6, 0, candidates(["\u611f", "\u7f36 x", "\u5bdb"] * 8, wide, 20, 0, 9),
     struct.pack("<3I", 0, 1, 2), bytes([1, 3, 9]), text=wide("\u304b\u3093"))
# Simplified 4.1: pages by length, the reading behind the pointer at 28 (version2 < 2).
seed("simplified41", 0, 0, candidates(["aaaa", "bbbb", "ccc"], wide, 2),
     private=pointer_at(28, 40, 0x1000),
     block1=reading_block(156, 160, 56, wide("\u3105\u3106"), 2, 1), text=wide("ni"))
# Traditional 5.0: two hops, ANSI (Big5) reading.
seed("traditional50", 3, 0, private=pointer_at(12, 20, 0x1000), block1=pointer_at(32, 40, 0x2000),
     block2=reading_block(80, 84, 64, "\u4e2d\u6587".encode("big5"), 4, 2), text=wide("\u3105"))
# Traditional 5.1: hops at 4 then 24; a stated length far past the block.
seed("traditional51", 4, 0, private=pointer_at(4, 8, 0x1000), block1=pointer_at(24, 28, 0x2000),
     block2=reading_block(96, 100, 64, wide("\u3105"), 0xFFFFFF, 0, 110))
# The ANSI entry points: GBK text, attributes per byte, an ANSI candidate list.
seed("ansi936", 5, 1, candidates(["\u4e2d\u6587", "a"], lambda s: s.encode("gbk"), unit=1),
     struct.pack("<2I", 0, 2), bytes([1, 1, 2, 2]), text="\u4e2d\u6587".encode("gbk"))
# Broken candidate offsets, unterminated strings, boundaries going backwards.
bad = bytearray(candidates(["ok", "bad", "cut"], wide))
bad[28:32] = struct.pack("<I", 5000)
seed("broken", 7, 0, bytes(bad[:-2]), struct.pack("<4I", 0, 3, 1, 99), bytes([7, 7]), text=wide("\uac00"))
seed("empty", 1, 6)
