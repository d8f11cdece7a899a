#!/usr/bin/env python3
"""Writes the seed corpus of FuzzSpeechTextClean: a flags byte (filter level in bits 0-1, short in
bit 2) and a UTF-16LE text with link groups, paragraph tags and long runs."""
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "SpeechTextClean")

SEEDS = {
    "links": (0, "[Sword;123] and [Shield;45]"),
    "nested": (0, "[x[y;12]z] [a;1]"),
    "empty-part": (1, "[A;1] [;2] [B;3]"),
    "paragraphs": (0, "<p>Hello<p> there <b> <p>"),
    "short-long": (4, "abcdefghijklmnopqrstuvwxyz0123456789ABCD"),
    "short-31": (4, "abcdefghijklmnopqrstuvwxyz01234"),
    "short-links": (5, "[abcdefghijklmnopqrstuvwxyz;1234567890] <p>tail"),
    "terminator": (2, "before\0after"),
    "empty": (3, ""),
}

# Found by fuzzing: a link group reaching past the terminator pulled the text behind it into the
# bubble's text, which grew longer than what was decoded.
RAW = {
    "group-past-terminator": bytes.fromhex("015b0041003b0031005df91f00005b0000323b5d0020005b0042003b3b0032005d"),
}

os.makedirs(here, exist_ok=True)
for name, (flags, text) in SEEDS.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(bytes([flags]) + text.encode("utf-16-le"))
for name, data in RAW.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
