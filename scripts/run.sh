#!/usr/bin/env bash
# Sets up, builds (release preset) and runs the program; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build product
. scripts/ccache-env.sh "$PWD"
cmake --preset release -DHV_BENCH=OFF >/dev/null
cmake --build --preset release --target Vh
exec ./build/release/Game/Main/Vh "$@"
