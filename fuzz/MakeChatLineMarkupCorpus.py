#!/usr/bin/env python3
"""Writes the seed corpus of FuzzChatLineMarkup: a comm type byte, a filter byte and a decoded chat
line in UTF-16: plain lines, player words after "<quote>", template links (a valid skill code, an
equipment code, broken groups), guild paragraphs, player mark-up and filtered words."""
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ChatLineMarkup")

SKILL = "OQAAAAAAAAAAAAAA"
EQUIP = "PkJA"
LINES = {
    "plain": (0, 0, "<a=1>Ann</a>: hello"),
    "quoted": (0, 0, "<a=1>Ann</a>: <quote>hello <c=#ff0000>red</c>"),
    "link": (0, 0, "Hi <quote>look [Build;" + SKILL + "] and [Gear;" + EQUIP + "] end"),
    "broken-links": (9, 0, "<quote>[;" + SKILL + "] [x;] [y;zz!] [open;" + SKILL),
    "all-chat": (3, 0, "<quote>[Build;" + SKILL + "]"),
    "trade": (12, 1, "<quote>[Build;" + SKILL + "]"),
    "guild": (11, 0, "A<quote>one<p>two<p><p>three<b>"),
    "filtered": (0, 1, "a <quote>quote a [quote;" + SKILL + "] a"),
    "suppressed": (0, 3, "x<quote>fine zz [n;" + SKILL + "]"),
    "empty-rest": (0, 0, "only<quote>"),
}

os.makedirs(here, exist_ok=True)
for name, (comm, level, text) in LINES.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(bytes([comm, level]) + text.encode("utf-16-le"))
