#!/usr/bin/env bash
# Sets up, builds (dev preset: Debug -O1 with sanitizers) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build product test
# No include goes up a layer or into another module's private header (python3 comes with the
# test peers).
python3 scripts/check-layers.py
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev -j "$(nproc)" "$@"
