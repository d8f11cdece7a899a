#!/usr/bin/env python3
"""Writes the seed inputs of FuzzCtlTextMl: the layout rectangle's width and height, an image count
and a single-line byte, then a mark-up text in UTF-16: the tag language's edge cases and every
named colour."""
import os
import struct
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "CtlTextMl")

COLOURS = ["CinName", "ItemCommon", "ItemEnhance", "ItemUncommon", "ItemRare", "ItemUnique",
           "ItemUniquePvp", "ItemDull", "ItemBasic", "ItemBonus", "ItemAssign", "ItemCustom",
           "ItemRestrict", "ItemSell", "Label", "Quest", "SkillDull", "Warning"]

SEEDS = {
    "styles": (300, 200, 0, "one <b>two</b> three <u>u</u> <s>s</s> <c=#ff0000>red</c> <font=$body>body</font>"),
    "colours": (400, 400, 0, "".join("<c=@%s>%s</c> " % (c, c) for c in COLOURS)),
    "anchors": (200, 200, 0, "Go <a=5 color=#102030 text=tp>north east west</a> <a=6 hoverColor=#F0F0F0 "
                             "text=\"q>t\">x</a>"),
    "quote": (200, 100, 0, "<quote=3><b>xy<quote>a<b>c<d"),
    "quotelong": (200, 100, 0, "<quote=500>ab"),
    "breaks": (100, 300, 0, "a<br>b<brx>c<p>d\ne\r\nf<BR>g"),
    "lists": (300, 300, 2, "<li>one</li><li halign=left size=(8,8)>two<indent>three</indent></li>"),
    "images": (200, 300, 2, "<img=0 size=(24,30)><img=1 size=(16,16) halign=right>aaa bbb ccc ddd eee "
                            "<img=0 size=(20,16) halign=center textFlow=0 consumeV=1>fff"),
    "imagefaults": (200, 200, 2, "<img=2 size=(8,8)><img size=(8,8)><img=0><img=0 size=(8,0)>"
                                 "<img fileId=99 size=(8,8)><img=1 fileId=5 viewSize=(4,4) size=(8,8)>"
                                 "<img=0 artSize=(16,16) viewPos=(2,2) viewSize=(4,4) size=(8,8)>"),
    "faults": (200, 200, 0, "<x>y<bold>x<c=#12G456>x<a color=#12G456>x<c=1,000>x<c=1 =2>x<c=abc>"
                            "<c=@NoSuchColour><a text=\"open>x<img size=200,100><img size=(1;2)>"
                            "<img size=(1,2,3)><img size=()><c=0x>"),
    "separators": (200, 200, 0, "<a=1\tcolor=#010203\ntext=hi there>x</a></b></li></indent>"),
    "unclosed": (50, 20, 1, "<a=1 text=" + "x" * 200),
    "tiny": (0, 0, 3, "<li><img=2 size=(5,5) halign=right>" + "word " * 40),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (width, height, images, text) in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(struct.pack("<HHBB", width, height, images, 0) + text.encode("utf-16-le"))


if __name__ == "__main__":
    main()
