#!/usr/bin/env bash
# Sets up the benchmark peers, builds the release preset and runs the named benchmark programs
# (all of them when none is named). Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build product test bench
. scripts/ccache-env.sh "$PWD"
cmake --preset release -DHV_BENCH=ON >/dev/null
cmake --build --preset release
progs=("$@")
[ ${#progs[@]} -gt 0 ] || mapfile -t progs < <(find build/release/bench -maxdepth 1 -type f -executable -name 'Bench*' -printf '%f\n' | sort)
# Each program gets a runtime folder of its own, so that a copy of the program running beside it
# (whose locks live in the user's runtime folder) does not make it wait.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
for p in "${progs[@]}"; do
  echo "== $p"
  mkdir -m 700 "$runtime/$p"
  XDG_RUNTIME_DIR="$runtime/$p" "./build/release/bench/$p"
done
