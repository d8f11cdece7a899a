#!/usr/bin/env bash
# Sets up, builds (release preset) and runs the program; arguments go to the program. The local
# server (VhServer) is started first and the program's file-server names are pointed at it
# (VH_RESOLVE); unless the arguments name a login server (-authsrv), the program's login server is
# the local server's too. It stops when the program ends; its log is build/release/tools/VhServer.log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build product
. scripts/ccache-env.sh "$PWD"
cmake --preset release -DHV_BENCH=OFF >/dev/null
cmake --build --preset release --target Vh VhServer
out="build/release/tools/VhServer.log"
: >"$out"  # emptied before the server starts, so no earlier run's ports are read
./build/release/tools/VhServer >"$out" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q "login and game on" "$out" && break
  sleep 0.1
done
port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out" | head -n 1)"
login="$(sed -n 's/.*login and game on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out" | head -n 1)"
[ -n "$port" ] && [ -n "$login" ] || { echo "the local server did not start" >&2; exit 1; }
VH_RESOLVE="$(./build/release/tools/VhServer --resolve-list "$port")"
export VH_RESOLVE
args=()
case " $* " in
  *" -authsrv "*) ;;
  *) args=(-authsrv "127.0.0.1:$login") ;;
esac
./build/release/Game/Main/Vh "${args[@]}" "$@"
