#!/usr/bin/env python3
"""Fails on an #include that goes up a layer or into another module's private header.

Layers, lowest first: Base (with Platform beside it), then Engine and Net, then Game, then the
shared test helpers (Testing), then the tests beside each module, tools, fuzz targets and
benchmarks. A file may include project headers of its own layer and the layers below. A private
header (a name ending in Int.h) belongs to its folder: only files of that folder and of its Tests
folder include it; the harnesses outside the product (Testing, tools, fuzz, bench) may drive a
module through its private header.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
LAYERS = {"Base": 0, "Platform": 0, "Engine": 1, "Net": 1, "Game": 2, "Testing": 3,
          "tools": 4, "fuzz": 4, "bench": 4}
TESTS_LAYER = 4
HARNESSES = {"Testing", "tools", "fuzz", "bench"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".h", ".cpp")


def layer_of(path):
    return LAYERS.get(path.parts[0])


def module_of(path):
    folder = path.parent
    return folder.parent if folder.name == "Tests" else folder


def main():
    problems = []
    for top in LAYERS:
        for source in sorted((ROOT / top).rglob("*")):
            if source.suffix not in SOURCES or "build" in source.relative_to(ROOT).parts[:1]:
                continue
            rel = source.relative_to(ROOT)
            own = TESTS_LAYER if "Tests" in rel.parts else layer_of(rel)
            harness = rel.parts[0] in HARNESSES
            for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = pathlib.PurePosixPath(match.group(1))
                theirs = layer_of(target)
                if theirs is None:
                    continue  # a header beside the file, or not the project's
                where = f"{rel}:{number}: {target}"
                if target.name.endswith("Local.h"):
                    problems.append(f"{where}: private headers end in Int.h")
                elif theirs > own:
                    problems.append(f"{where} is in a higher layer")
                elif (target.name.endswith("Int.h") and not harness and
                      module_of(pathlib.PurePosixPath(rel)) != target.parent):
                    problems.append(f"{where} is another module's private header")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
