#!/usr/bin/env python3
"""Writes the seed corpus of FuzzChatFilter: word lists as UTF-16 files with their byte-order mark
(both byte orders), entries of every action and mode, empty phrases, other sections, and a list
without the mark."""
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ChatFilter")

LISTS = {
    "both": "[ChatFilter]\nfoo=Censor,Word\nbar baz=Suppress\nqux=\nzap=Ignore\n",
    "empty-phrase": "[ChatFilter]\n=Suppress\n\"\"=Censor\nfoo=censor,word\n",
    "sections": "[Other]\nfoo=Suppress\n[ChatFilter]\n; comment\nbar=\"Sup,press\",Word\n",
}

os.makedirs(here, exist_ok=True)
for name, text in LISTS.items():
    with open(os.path.join(here, name + "-le"), "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))
    with open(os.path.join(here, name + "-be"), "wb") as f:
        f.write(b"\xfe\xff" + text.encode("utf-16-be"))
with open(os.path.join(here, "unmarked"), "wb") as f:
    f.write(LISTS["both"].encode("ascii"))
