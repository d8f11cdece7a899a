#!/usr/bin/env python3
"""Writes the seed inputs of FuzzActMotd: a territory byte, a language byte, then an announcement
file (UTF-16 with its mark, or narrow text)."""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ActMotd")
os.makedirs(HERE, exist_ok=True)


def seed(name, territory, language, text, wide=True):
    body = b"\xff\xfe" + text.encode("utf-16-le") if wide else text.encode("latin-1")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(bytes([territory & 0xFF, language & 0xFF]) + body)


seed("matching", 2, 3,
     "[News]\r\nexact = LangGerman LocEurope\r\nheader = Kopf\r\ntext = Rumpf\r\n"
     "[All]\r\npartial = LocAmerica LocEurope\r\nheader = h\r\n")
seed("prefixes", 0, 0, "[a]\r\nexact = langenglishUS\tLOCAMERICA\r\n[b]\r\npartial=\r\n")
seed("unknown-word", 0xFF, 0, "[x]\r\nexact = LangEnglish Bogus\r\n[ChatFilter]\r\nwords=a\r\n[y]\r\n")
seed("long-word", 7, 40, "[w]\r\nexact = LangEnglish" + "x" * 600 + " Lo\r\n")
seed("narrow", 32, 10, "[n]\r\npartial = LocCHN LangRussian\r\nheader = caf\xe9\r\n", wide=False)
seed("no-sections", 0x80, 0xFF, "exact = LangEnglish\r\nheader = none\r\n")
