#!/usr/bin/env bash
# Sets up, builds (release preset) and runs the program; arguments go to the program. The program
# and the local server (VhServer) are installed into a run folder of their own, run/ at the root
# (ignored by git), and started there: the program's archive (Vh.dat), log (Vh.log) and the records
# of its installation (run/machine) stay in it, apart from the build. The server is started first
# and the program's file-server names are pointed at it (VH_RESOLVE); unless the arguments name a
# login server (-authsrv) or portal (-portal), the program's login server and portal are the
# local server's too. The server stops
# when the program ends; its log is run/VhServer.log, and the account's characters stay in
# run/VhServer.characters for the next run. The script ends with the program's exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build product
. scripts/ccache-env.sh "$PWD"
cmake --preset release -DHV_BENCH=OFF >/dev/null
cmake --build --preset release --target Vh VhServer
# Stripped: the server hands the program to installations, and a file server sends at most 63 MiB.
cmake --install build/release --prefix run --strip >/dev/null
cd run
out="VhServer.log"
: >"$out"  # emptied before the server starts, so no earlier run's ports are read
# The East Asian glyphs of the fonts the interface starts with come with the first start-up download.
# The account's characters (made, renamed, deleted) are kept beside the log, for the next run.
./VhServer --east-asian-glyphs --characters VhServer.characters >"$out" &
server=$!
trap 'kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q "login and game on" "$out" && break
  sleep 0.1
done
port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out" | head -n 1)"
login="$(sed -n 's/.*login and game on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out" | head -n 1)"
[ -n "$port" ] && [ -n "$login" ] || { echo "the local server did not start" >&2; exit 1; }
VH_RESOLVE="$(./VhServer --resolve-list "$port")"
export VH_RESOLVE
# The records an installation writes for every account stay in the run folder too.
VH_MACHINE_ROOT="$PWD/machine"
export VH_MACHINE_ROOT
args=()
case " $* " in
  *" -authsrv "*) ;;
  *) args=(-authsrv "127.0.0.1:$login") ;;
esac
# The portal likewise: the local server answers it on 127.0.0.1:6601, the port the program speaks
# plain HTTP to when only the portal's host is named.
case " $* " in
  *" -portal "*) ;;
  *) args+=(-portal 127.0.0.1) ;;
esac
# The program's own process: an installation or a patch hands over to the program it wrote in the
# same process, so this waits for that one too. When it ends, however it ends, the server is
# stopped (the exit trap) and the script ends with its code.
# An interrupt or termination of this command goes to the program, which ends in order, and the
# command waits for it. The program runs in a session of its own, so that a terminal's Ctrl+C
# reaches it once, through here; a hang-up ends it in order too.
setsid ./Vh "${args[@]}" "$@" &
game=$!
trap 'kill -s INT "$game" 2>/dev/null || true' INT
trap 'kill -s TERM "$game" 2>/dev/null || true' TERM HUP
status=0
while :; do
  if wait "$game"; then status=0; else status=$?; fi
  # A signal to this command ends the wait early; the program may still be ending.
  kill -0 "$game" 2>/dev/null || break
done
if wait "$game" 2>/dev/null; then status=0; else
  code=$?
  [ "$code" -eq 127 ] || status=$code
fi
exit $status
