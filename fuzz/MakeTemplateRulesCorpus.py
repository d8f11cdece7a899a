#!/usr/bin/env python3
"""Writes the seed corpus of FuzzTemplateRules: four place and profession bytes (map kind and
observing, the agent's primary and secondary, its secondary bits and the access masks' shifts),
then a template code from the template code corpus or a few texts of its own."""
import os

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "TemplateRules")
codes = os.path.join(here, "AccountCode")

# Printable bytes: "0" an outpost, "1" a game map; professions and bits modulo their ranges.
PLACES = [b"0126", b"110?", b"0325", b"1227"]
OWN = {"golden": b"OQAAAAAAAAAAAAAA", "equip-empty": b"PkJA", "empty": b"", "not-a-code": b"!!not a code"}

os.makedirs(out, exist_ok=True)
seeds = dict(OWN)
for name in sorted(os.listdir(codes)):
    with open(os.path.join(codes, name), "rb") as f:
        seeds["code-" + name] = f.read()[:512]
for i, (name, code) in enumerate(sorted(seeds.items())):
    with open(os.path.join(out, name), "wb") as f:
        f.write(PLACES[i % len(PLACES)] + code)
