#!/usr/bin/env python3
"""Check of design names: which named functions of the design documents the source defines.

Usage: scripts/part-names.py DESIGN_FOLDER [--all] [--first N] [--last N] [--names]

DESIGN_FOLDER holds INDEX.md (a table of sections: number, title, file, first line) and the files it
names. For every section of subsystems --first..--last (10..26 by default) the script takes every
backticked identifier followed by an argument list ("`Name(" or "`Name` ("; ids in capitals and data
members left out) and looks it up among the
identifiers of the program's source (Base Engine Net Game Platform tools; test folders left out).
Names in scripts/part-names-mapped.txt ("DesignName LandedName" per line, '#' starts a comment) count
as present when their landed name is. It prints the sections where fewer than 80 % of the names are
present (every section with --all), with the missing names when --names is given.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_DIRS = ["Base", "Engine", "Net", "Game", "Platform", "tools"]
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*(?:::~?[A-Za-z_][A-Za-z0-9_]*)*")
NAMED_CALL = re.compile(r"`(~?[A-Za-z_][A-Za-z0-9_]*(?:::~?[A-Za-z_][A-Za-z0-9_]*)*)(?:\(|`\s*\()")
THRESHOLD = 0.8
# Message and frame ids (upper case) and data members (m_, s_, sm_, lower-case fields) are not functions.
NOT_A_FUNCTION = re.compile(r"^(?:[A-Z0-9_]+|(?:m|s|sm)_\w*|[a-z]\w*)$")


def source_identifiers():
    plain, qualified = set(), set()
    for top in SOURCE_DIRS:
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = [d for d in dirs if d not in ("Tests", "Testing")]
            for name in files:
                if not name.endswith(SOURCE_EXT):
                    continue
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for token in IDENT.findall(text):
                    if "::" in token:
                        qualified.add(token)
                        plain.update(token.split("::"))
                    else:
                        plain.add(token)
    return plain, qualified


def read_mapping(path):
    mapping = {}
    if not os.path.exists(path):
        return mapping
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if len(words) != 2:
                sys.exit(f"{path}:{number}: expected 'DesignName LandedName'")
            mapping.setdefault(words[0], []).append(words[1])
    return mapping


def is_present(name, plain, qualified):
    if name in plain or name in qualified:
        return True
    if "::" in name:
        # A member defined inside its class body shows as two plain names.
        owner, member = name.rsplit("::", 1)
        return owner.split("::")[-1] in plain and member.lstrip("~") in plain
    return False


def read_sections(folder):
    rows = []
    with open(os.path.join(folder, "INDEX.md"), encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) < 4 or not re.fullmatch(r"\d+\.\d+", cells[0]):
                continue
            try:
                rows.append((cells[0], cells[1], cells[2], int(cells[3])))
            except ValueError:
                continue
    # A section runs from its first line to the next section's first line in the same file.
    starts = {}
    for number, title, file, first in rows:
        starts.setdefault(file, []).append(first)
    for file in starts:
        starts[file].sort()
    texts = {}
    for number, title, file, first in rows:
        if file not in texts:
            with open(os.path.join(folder, file), encoding="utf-8") as f:
                texts[file] = f.read().split("\n")
        later = [s for s in starts[file] if s > first]
        end = later[0] - 1 if later else len(texts[file])
        yield number, title, "\n".join(texts[file][first - 1:end])


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    flags = argv[1:]
    if len(args) < 1:
        sys.exit(__doc__)
    folder = args[0]

    def option(flag, default):
        if flag in flags:
            return int(flags[flags.index(flag) + 1])
        return default

    first, last = option("--first", 10), option("--last", 26)
    show_all, show_names = "--all" in flags, "--names" in flags
    plain, qualified = source_identifiers()
    mapping = read_mapping(os.path.join(ROOT, "scripts", "part-names-mapped.txt"))
    below = 0
    for number, title, text in read_sections(folder):
        subsystem = int(number.split(".")[0])
        if subsystem < first or subsystem > last:
            continue
        names = [n for n in dict.fromkeys(NAMED_CALL.findall(text))
                 if not NOT_A_FUNCTION.match(n.split("::")[-1])]
        if not names:
            continue
        missing = []
        for name in names:
            if is_present(name, plain, qualified):
                continue
            if any(is_present(landed, plain, qualified) for landed in mapping.get(name, [])):
                continue
            missing.append(name)
        share = 1 - len(missing) / len(names)
        if share < THRESHOLD:
            below += 1
        if share < THRESHOLD or show_all:
            line = f"{number:8} {share * 100:5.1f} % of {len(names):3}  {title}"
            if show_names and missing:
                line += "\n         missing: " + ", ".join(missing)
            print(line)
    print(f"{below} sections under {int(THRESHOLD * 100)} %")
    return 1 if below else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
