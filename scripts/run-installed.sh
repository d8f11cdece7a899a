#!/usr/bin/env bash
# Runs the program installed in a run folder with the local server (VhServer) installed beside it:
#   bash scripts/run-installed.sh FOLDER [program arguments ...]
# scripts/run.sh builds, installs into run/ and runs this; the process tests run it over folders of
# their own. The server is started first and the program's file-server names are pointed at it
# (VH_RESOLVE); unless the arguments name a login server (-authsrv) or portal (-portal), the
# program's login server and portal are the local server's too. The portal listens on 6601, or on
# the port VH_PORTAL_PORT names (0: a free one, then told to the program through the same
# variable). The server's log is FOLDER/VhServer.log; the account's characters stay in
# FOLDER/VhServer.characters and their inventories in FOLDER/VhServer.inventories for the next run.
# The command ends with the program's exit code;
# the server stops when the program ends.
#
# Everything it starts ends with it, whenever the request comes. Ctrl+C (an interrupt of the
# command's process group) and a termination or hang-up of the command go to the program, which ends
# in order, and the command waits for it; a second Ctrl+C ends the program at once. One that comes
# before the program runs (while the server starts) ends the server and the command, and no program
# starts. Should the command itself be killed, the program and the server are ended by the system
# (their parent-death signal), in order too.
set -euo pipefail

# Started in the background of another script, a command has its interrupt ignored, and a shell
# cannot catch a signal that was ignored when it started. The server would still end on the
# interrupt (it catches it itself) and leave the program waiting for it: the command starts again
# with the interrupt at its default, so that an interrupt of its process group ends everything.
ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)
if (((16#$ignored >> 1) & 1)); then
  exec env --default-signal=INT bash "$0" "$@"
fi

[ $# -ge 1 ] || { echo "usage: $0 FOLDER [program arguments ...]" >&2; exit 2; }
cd "$1"
shift

# One run command per run folder: a second one finds the first before it touches anything of it
# (the server's log, the portal's port, the program). The lock stays taken while anything this
# command started runs, its descriptor inherited; scripts/run.sh may have taken it already, before
# installing over the running program.
if [ "$(readlink /proc/$$/fd/9 2>/dev/null)" != "$(pwd -P)/VhRun.lock" ]; then
  exec 9>>VhRun.lock
fi
if ! flock -n 9; then
  echo "run: the program already runs from $PWD under another run command; this one ends" >&2
  exit 4
fi

# Until the program runs, a request to end ends the command (and, on the way out, the server); once
# it runs, the request is the program's. A request between the program's start and the note of its
# process finds it as the last one started.
server=
starting_server=
game=
starting_game=
requested() {
  if [ -z "$game" ] && [ -n "$starting_game" ]; then game=$!; fi
  if [ -n "$game" ]; then
    kill -s "$1" "$game" 2>/dev/null || true
  else
    exit "$2"
  fi
}
trap 'requested INT 130' INT
trap 'requested TERM 143' TERM
trap 'requested TERM 129' HUP
# The server ends with the command, however it ends.
end_server() {
  if [ -z "$server" ] && [ -n "$starting_server" ]; then server=$!; fi
  [ -z "$server" ] || { kill "$server" 2>/dev/null && wait "$server" 2>/dev/null; } || true
}
trap end_server EXIT

out="VhServer.log"
: >"$out"  # emptied before the server starts, so no earlier run's ports are read
server_args=(--east-asian-glyphs)  # those glyphs come with the first start-up download
# The account's characters (made, renamed, deleted) are kept beside the log, for the next run.
server_args+=(--characters VhServer.characters)
[ -z "${VH_PORTAL_PORT:-}" ] || server_args+=(--portal-port "$VH_PORTAL_PORT")
# A command started in the background has its interrupt ignored where no job control runs: the
# server and the program start with it at its default, so that one sent before they catch it
# themselves is not lost.
starting_server=1
env --default-signal=INT,QUIT setpriv --pdeathsig TERM -- ./VhServer "${server_args[@]}" >"$out" &
server=$!
# The server makes its whole placeholder world before it listens, which a loaded machine can slow
# by many seconds: it is waited for as long as it runs.
while ! grep -q "login and game on" "$out"; do
  kill -0 "$server" 2>/dev/null || { echo "run: the local server did not start" >&2; exit 1; }
  sleep 0.1
done
port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out" | head -n 1)"
login="$(sed -n 's/.*login and game on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out" | head -n 1)"
portal="$(sed -n 's/.*portal on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out" | head -n 1)"
[ -n "$port" ] && [ -n "$login" ] || { echo "run: the local server did not start" >&2; exit 1; }
if [ -z "$portal" ]; then
  echo "run: the local server cannot listen for the portal (another local server runs?)" >&2
  exit 1
fi
[ -z "${VH_PORTAL_PORT:-}" ] || export VH_PORTAL_PORT="$portal"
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
# The portal likewise: the local server answers it on 127.0.0.1, on the port the program speaks
# plain HTTP to when only the portal's host is named.
case " $* " in
  *" -portal "*) ;;
  *) args+=(-portal 127.0.0.1) ;;
esac
# The program's own process: an installation, a patch or a restart hands over to the program it
# names in the same process, so this waits for that one too, and the parent-death signal stays set
# across it. The program runs in a session of its own, so that a terminal's Ctrl+C reaches it once,
# through here, and no hang-up of the terminal reaches it but through here.
starting_game=1
setsid env --default-signal=INT,QUIT setpriv --pdeathsig TERM -- ./Vh "${args[@]}" "$@" &
game=$!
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
