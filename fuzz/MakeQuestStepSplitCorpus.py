#!/usr/bin/env python3
"""Writes the seed corpus of FuzzQuestStepSplit: decoded steps texts in UTF-16LE, with open and
completed steps, empty steps, stray braces, line ends and characters below the literal range."""
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "QuestStepSplit")

SEEDS = {
    "plain": "{s}Talk to the guide{s}Spar with the partner",
    "completed": "{sc}Arrive{s}Talk{sc}Done",
    "empty-steps": "{s}{sc}  {s}\n{s}x",
    "stray-braces": "intro {b} {s}one {x}two{s",
    "cut-tags": "{sc",
    "escapes": "{s}[bracket] \\ back{s}\x01\x02control",
    "empty": "",
    "many": "{s}a" * 80,
}

os.makedirs(here, exist_ok=True)
for name, text in SEEDS.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(text.encode("utf-16-le"))
