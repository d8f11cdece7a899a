#!/bin/sh
# Writes the seed inputs of FuzzDownloadKind into fuzz/DownloadKind.
set -e
cd "$(dirname "$0")/DownloadKind"
printf 'ATEX\001\002' > atex
printf 'ATTX' > attx
printf 'fflh\003rest' > map
printf 'fflh\001x' > server-map
printf 'fflh\007' > type7
printf 'AT' > short
printf 'abcd\000\000\000\000\021\021\021\021\004\000\000\000\000\000\000\000' > parked-plain
printf 'ab\000\000\000\000\000\000\011\000\000\000\002\000\000\000' > parked-short-output
printf '\377\377\377\377\377\377\377\377\377\377\377\377' > trailer-max
: > empty
