#!/usr/bin/env bash
# Sets up, builds (release preset) and runs the program; arguments go to the program. The program
# and the local server (VhServer) are installed into a run folder of their own, run/ at the root
# (ignored by git), and run there by scripts/run-installed.sh: the program's archive (Vh.dat), log
# (Vh.log) and the records of its installation (run/machine) stay in it, apart from the build. The
# server's log is run/VhServer.log, the account's characters stay in run/VhServer.characters and
# their inventories in run/VhServer.inventories for the next run; the server stops when the
# program ends, Ctrl+C ends both in
# order, and the script ends with the program's exit code.
set -euo pipefail
# An interrupt ignored on entry (a background job of another script) would be ignored by the build
# too: the script starts again with it at its default, as scripts/run-installed.sh does.
ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)
if (((16#$ignored >> 1) & 1)); then
  exec env --default-signal=INT bash "$0" "$@"
fi
cd "$(dirname "$0")/.."
bash scripts/setup.sh build product
. scripts/ccache-env.sh "$PWD"
cmake --preset release -DHV_BENCH=OFF >/dev/null
cmake --build --preset release --target Vh VhServer
# A second run command finds the first before it installs over its program (the lock is
# scripts/run-installed.sh's, taken here early and handed on).
mkdir -p run
exec 9>>run/VhRun.lock
if ! flock -n 9; then
  echo "run: the program already runs from $PWD/run under another run command; this one ends" >&2
  exit 4
fi
# Stripped: the server hands the program to installations, and a file server sends at most 63 MiB.
cmake --install build/release --prefix run --strip >/dev/null
exec bash scripts/run-installed.sh run "$@"
