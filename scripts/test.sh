#!/usr/bin/env bash
# Sets up, builds (dev preset: Debug with sanitizers) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build product test
# No include goes up a layer or into another module's private header (python3 comes with the
# test peers).
python3 scripts/check-layers.py
. scripts/ccache-env.sh "$PWD"
if command -v ccache >/dev/null 2>&1; then
  mkdir -p build/dev
  export CCACHE_STATSLOG="$PWD/build/dev/ccache-stats.log"
  : >"$CCACHE_STATSLOG"
fi
cmake --preset dev >/dev/null
cmake --build --preset dev
status=0
# Each test executable runs whole, its cases in order in one process, beside the fuzz replays;
# HV_TEST_EACH=1 runs every case in a process of its own instead. A run of the whole executables
# leaves the cases out of CTest's list (HV_CTEST_CASES=0), so that no executable starts just to
# list them.
if [ "${HV_TEST_EACH:-0}" = 1 ]; then
  select=(-LE whole)
else
  select=(-LE case)
  export HV_CTEST_CASES=0
fi
ctest --preset dev -j "$(nproc)" "${select[@]}" "$@" || status=$?
if command -v ccache >/dev/null 2>&1; then
  echo "Compiler cache, this build:"
  if [ -s "$CCACHE_STATSLOG" ]; then ccache --show-log-stats; else echo "  nothing compiled"; fi
  ccache -s
fi
exit $status
