#!/usr/bin/env python3
"""Compiles every unity-built target of a configured build as one translation unit, syntax only.

A unity batch holds whichever files fall into it, and adding a file shifts the batches, so two
file-local names that clash anywhere in a target will break a build sooner or later. This check
finds every clash now: it joins all batches of each target (a module's in its folder, a test
executable's from all its folders) and reports what the compiler says. Run it on a built folder: a
header that the build generates is missing from a folder that was only configured.

    scripts/unity-check.py [build folder] [target ...]     (default build/dev, every target)
"""
import collections
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor


def main():
    args = sys.argv[1:]
    build = args.pop(0) if args and os.path.isdir(args[0]) else "build/dev"
    wanted = set(args)
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    targets = collections.OrderedDict()
    for e in entries:
        # Batch files are <build folder of the module>/Unity/<name>_<n>.cpp, a test executable's
        # <build root>/Tests/Unity/<name>_<n>.cpp; all batches of one target are joined.
        m = re.search(r"/Unity/[^/]+_\d+\.cpp$", e["file"])
        t = re.search(r"CMakeFiles/([^/]+)\.dir/", e["command"])
        if m and t and (not wanted or t.group(1) in wanted):
            folder = os.path.relpath(os.path.dirname(os.path.dirname(e["file"])), build)
            targets.setdefault(f"{t.group(1)} ({folder})", []).append(e)
    if not targets:
        print("unity-check: no unity targets found in " + build, file=sys.stderr)
        return 2

    def check(item):
        name, batches = item
        includes = []
        for e in sorted(batches, key=lambda e: e["file"]):
            with open(e["file"]) as f:
                # The fuzz replay's batches rename each harness's entry point around its include.
                includes += [l for l in f if l.startswith(("#include", "#define", "#undef"))]
        argv = shlex.split(batches[0]["command"])
        # Drop the launchers in front of the compiler, the output and the input.
        while argv and not re.search(r"(g\+\+|c\+\+|clang\+\+)[-0-9.]*$", argv[0]):
            argv.pop(0)
        out = []
        skip = False
        for a in argv:
            if skip:
                skip = False
            elif a in ("-o", "-c", "-MF", "-MT", "-MQ"):
                skip = True
            elif a not in ("-MD", "-MMD"):
                out.append(a)
        with tempfile.NamedTemporaryFile("w", suffix=".cxx") as src:
            src.write("".join(includes))
            src.flush()
            r = subprocess.run(out + ["-fsyntax-only", src.name], cwd=batches[0]["directory"],
                               capture_output=True, text=True)
        return name, sum(l.startswith("#include") for l in includes), r.returncode, r.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=int(os.environ.get("HV_JOBS", "3"))) as pool:
        for name, count, rc, err in pool.map(check, targets.items()):
            if rc:
                failed += 1
                print(f"== {name}: {count} files do not compile as one unit")
                errs = [l for l in err.splitlines() if re.search(r"error:|note: .*previous", l)]
                print("\n".join(errs[:40]))
            else:
                print(f"   {name}: {count} files")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
