#!/usr/bin/env bash
# What a fresh-clone CI run costs: clones the committed HEAD into temporary folders, runs the steps
# of scripts/test.sh there and prints CPU seconds (user + system) for set-up, configure, compile,
# link and test, with the slowest translation units and tests.
#
#   scripts/ci-cost.sh [both|cold|warm]     (default both)
#
#   cold  an empty temporary compiler cache
#   warm  a second clone in another folder, nothing changed; after a cold run it uses the cache
#         that run filled, alone it uses the machine's own cache
#
# HV_COST_JOBS sets the build and test parallelism (default 4); HV_COST_KEEP=1 keeps the folders;
# HV_COST_WARM_TESTS=0 leaves the tests out of the warm run (its compiler-cache figure needs only the
# build); HV_COST_TESTS=0 leaves them out of both runs (the build's figures alone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-both}
jobs=${HV_COST_JOBS:-4}
case "$mode" in both | cold | warm) ;; *)
  echo "usage: $0 [both|cold|warm]" >&2
  exit 2
  ;;
esac
work=$(mktemp -d "${TMPDIR:-/tmp}/hv-ci-cost.XXXXXX")
[ "${HV_COST_KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
commit=$(git -C "$root" rev-parse --short HEAD)
echo "ci-cost: $commit, $(nproc) cores, -j $jobs, in $work"

TIMEFORMAT='%3R %3U %3S'

# step <name> <command...>: runs one step, appends "<name> <wall> <user> <system>" to $times.
step() {
  local name=$1 tf rc
  shift
  tf=$(mktemp)
  exec 3>&2
  set +e
  { time "$@" 2>&3 3>&-; } 2>"$tf"
  rc=$?
  set -e
  exec 3>&-
  echo "$name $(cat "$tf")" >>"$times"
  rm -f "$tf"
  return $rc
}

# run <label> <cache dir>: one fresh clone, built and tested.
run() {
  local label=$1 cache=$2 dir="$work/$1"
  times="$work/$label.times"
  : >"$times"
  git clone -q "$root" "$dir"
  (
    cd "$dir"
    step setup bash scripts/setup.sh build product test
    # After the set-up, which installs ccache where it is missing: sourced before it, the cold
    # run would store entries under settings the warm clone cannot hit.
    # shellcheck source=scripts/ccache-env.sh
    . scripts/ccache-env.sh "$dir"
    [ -z "$cache" ] || export CCACHE_DIR="$cache"
    export CCACHE_STATSLOG="$work/$label.ccache"
    step configure cmake --preset dev -DHV_COST_LOG="$work/$label.units" >"$work/$label.configure.log"
    step build cmake --build --preset dev -j "$jobs" >"$work/$label.build.log" ||
      { tail -n 40 "$work/$label.build.log"; exit 1; }
    if [ "${HV_COST_TESTS:-1}" = 0 ] || { [ "$label" = warm ] && [ "${HV_COST_WARM_TESTS:-1}" = 0 ]; }; then
      echo "test 0 0 0" >>"$times"
      : >"$work/$label.test.log"
    else
      step test env HV_CTEST_CASES=0 ctest --preset dev -j "$jobs" -LE case >"$work/$label.test.log" ||
        echo "ci-cost: $label: tests failed (see $work/$label.test.log)" >&2
    fi
  )
  report "$label"
}

report() {
  local label=$1 u="$work/$1.units"
  # head ends its pipelines early; that is no failure here.
  set +o pipefail
  echo
  echo "== $label run (CPU seconds: user + system; wall seconds)"
  awk -v units="$u" '
    BEGIN {
      while ((getline line < units) > 0) {
        split(line, f, " ")
        cpu[f[1]] += f[2] + f[3]
        n[f[1]]++
      }
    }
    { c = $3 + $4; s[$1] = c; w[$1] = $2; total += c; wall += $2 }
    END {
      printf "  %-10s %9.1f  (wall %6.1f)\n", "setup", s["setup"], w["setup"]
      printf "  %-10s %9.1f  (wall %6.1f)\n", "configure", s["configure"], w["configure"]
      printf "  %-10s %9.1f  (%d units)\n", "compile", cpu["compile"], n["compile"]
      printf "  %-10s %9.1f  (%d libraries and programs)\n", "link", cpu["link"], n["link"]
      printf "  %-10s %9.1f  (%d data generator steps)\n", "custom", cpu["custom"], n["custom"]
      printf "  %-10s %9.1f  (ninja, the cost launchers themselves)\n", "other", s["build"] - cpu["compile"] - cpu["link"] - cpu["custom"]
      printf "  %-10s %9.1f  (wall %6.1f)\n", "build", s["build"], w["build"]
      printf "  %-10s %9.1f  (wall %6.1f)\n", "test", s["test"], w["test"]
      printf "  %-10s %9.1f  = %.1f CPU-minutes (wall %.1f)\n", "total", total, total / 60, wall
    }' "$work/$label.times"
  echo "  slowest translation units (CPU s):"
  awk '$1 == "compile" { printf "    %8.1f  %s\n", $2 + $3, $4 }' "$u" | sort -rn | head -n 10
  echo "  slowest custom steps (CPU s):"
  awk '$1 == "custom" { printf "    %8.1f  %s\n", $2 + $3, $4 }' "$u" | sort -rn | head -n 5
  echo "  slowest links (CPU s):"
  awk '$1 == "link" { printf "    %8.1f  %s\n", $2 + $3, $4 }' "$u" | sort -rn | head -n 5
  echo "  slowest tests (wall s):"
  sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) [ .*]*\([A-Za-z*]*\).* \([0-9.]*\) sec$/\3 \1 \2/p' \
    "$work/$label.test.log" | sort -rn | head -n 10 | awk '{ printf "    %8.2f  %s %s\n", $1, $2, ($3 == "Passed" ? "" : $3) }'
  grep -E 'tests passed|Total Test' "$work/$label.test.log" | sed 's/^/  /' || true
  echo "  compiler cache:"
  [ -s "$work/$label.ccache" ] && CCACHE_STATSLOG="$work/$label.ccache" ccache --show-log-stats 2>/dev/null |
    sed -n '/^Local storage/q; s/^/    /p' || true
  set -o pipefail
}

shared=""
if [ "$mode" != warm ]; then
  mkdir -p "$work/ccache"
  shared="$work/ccache"
  run cold "$shared"
fi
[ "$mode" = cold ] || run warm "$shared"
