#!/usr/bin/env bash
# Runs one compile or link command of the build and appends its CPU seconds (user and system, with
# every child such as ccache and the compiler proper) to a log: "<kind> <user> <system> <output>".
# Wired in by configuring with -DHV_COST_LOG=<file>; scripts/ci-cost.sh reads the log.
log=$1
kind=$2
shift 2
out=
prev=
for a in "$@"; do
  [ "$prev" = "-o" ] && out=$a
  prev=$a
done
[ -n "$out" ] || out=$(basename "${!#}")
tf=$(mktemp)
TIMEFORMAT='%3U %3S'
exec 3>&2
{ time "$@" 2>&3 3>&-; } 2>"$tf"
rc=$?
read -r u s <"$tf"
rm -f "$tf"
echo "$kind $u $s $out" >>"$log"
exit $rc
