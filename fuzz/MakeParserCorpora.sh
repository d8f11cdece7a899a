#!/usr/bin/env bash
# Writes the seed inputs of FuzzProfile, FuzzCmdParser and FuzzRiff: well-formed texts and
# containers, and the awkward forms each parser must survive.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$here/Profile" "$here/CmdParser" "$here/Riff"

# UTF-16 with its mark, from UTF-8 text.
utf16() { printf '\xff\xfe'; printf '%b' "$1" | iconv -f UTF-8 -t UTF-16LE; }

p="$here/Profile"
utf16 '[Main]\r\nkey = a , "b, c" ;note\r\nsemi=x;y\r\nbare\r\nnum=0x10,12abc,abc\r\n' >"$p/basic"
utf16 'top=1\r\n; comment\r\n[S]\r\n  spaced = " in " , out \r\n[s]\r\nlater=2\r\n[other] k=v' >"$p/sections"
utf16 'open="never closed, ; \r\nk=v\nmulti="one\ntwo",;lead' >"$p/quotes"
utf16 '[caf\xc3\xa9]\r\n\xe4\xb8\x80=\xe6\x97\xa5\xe6\x9c\xac\r\n=empty key\r\n[unterminated' >"$p/wide"
printf '[ansi]\r\nk=caf\xe9\r\n' >"$p/ansi"
printf '\xfe\xff\0[\0s\0]\0\r\0\n\0k\0=\0v' >"$p/swapped"
printf '\xff\xfe[\0' >"$p/odd"

c="$here/CmdParser"
printf 'file.txt -a -level=5 -level:6 -level7 -level 8 /name "two words" 9' >"$c/basic"
printf -- '-a- -ab+ -nosoundmusic -NAME=x -Path=y -path=z -offset -12 -scale=2.5e3' >"$c/booleans"
printf -- '-level=12abc -a=maybe -zz - / -- -scale=x extra words here' >"$c/errors"
printf -- '-name "unterminated \t\r\n\x1a-level 0x10' >"$c/separators"
utf16 '-name \xc3\xa9 \xe6\x97\xa5 -level 010 req opt' >"$c/wide"

r="$here/Riff"
word() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
chunk() { word "$1"; word "${#2}"; printf '%s' "$2"; }
{ printf 'fflh\x02'; chunk 1 'name'; chunk 2 'data data'; chunk 4294967295 'max id'; } >"$r/basic"
{ printf 'fflh\x03'; chunk 5 'old'; chunk 6 'six'; chunk 5 'new bytes'; chunk 9 ''; } >"$r/repeated"
{ printf 'fflh\x07'; chunk 1 'ok'; word 2; word 4294967295; printf 'x'; } >"$r/huge-size"
{ printf 'fflh\x08'; chunk 1 'ok'; word 2; word 100; printf 'short'; } >"$r/truncated"
{ printf 'fflh\x01'; word 3; word 5; printf 'a\0b\0c\x01\x02\x03'; } >"$r/strings-tail"
printf 'fflh\x01' >"$r/empty"

# The interface's tuning profile: the whole table, short and long value lists, and values that
# are no finite number.
t="$here/UiTuning"
mkdir -p "$t"
utf16 'GamepadAutorunCancelAngle = 45\r\nGamepadCursorSpeeds = 0.5, 1, 2\r\nGamepadCursorDiameter = 40\r\nGameViewSwipeZoneUnitConfig = 3, 0.75, 6, 1.25, 1\r\nCtlViewSwipeUnitConfig = 1, 2, 3, 4, 5\r\n' >"$t/table"
utf16 'GameViewSwipeZoneUnitConfig = 1, 2, 3, 4\r\nCtlViewSwipeUnitConfig = 1, 2, 3, 4, 5, 6\r\n' >"$t/counts"
utf16 'GamepadFlickTimeout = nan\r\nGamepadCursorMaxSnapArea = inf\r\nGameViewTapHoldTime = 1e39\r\nCtlViewSwipeUnitConfig = 1, nan, 3, 4, 5\r\n' >"$t/notfinite"

# Error texts: a kind byte, then a failure record (code, address, name, territory, ban duration and
# type, flag, four extra numbers): a ban, a territory with an address, a name without an end, and
# extra numbers.
e="$here/UiErrorText"
mkdir -p "$e"

# kind 14 (index 1), code 45, no address, then zeros up to the ban fields
{ printf '\x01'; word 45; head -c 24 /dev/zero; head -c 128 /dev/zero; word 0; word 4294967295; word 5; word 0; } >"$e/ban"
{ printf '\x01'; word 8; printf '\x02\x00\x17\xe0\x0a\x00\x00\x01'; head -c 16 /dev/zero; head -c 128 /dev/zero; word 3; } >"$e/territory"
{ printf '\x02'; word 22; head -c 24 /dev/zero; printf 'x%.0s' $(seq 128); } >"$e/name"
{ printf '\x01'; word 5; head -c 24 /dev/zero; head -c 128 /dev/zero; word 0; word 0; word 0; word 0; printf '\xfe\xff\x03\x00\xff\xff\x07\x00'; } >"$e/extra"
printf '\xc8' >"$e/kind-only"
# Code 7 reads the reconnect record's address as well.
{ printf '\x06'; word 7; } >"$e/reconnect-code"

# The state driver: steps of (message index, scene state, 64 payload bytes, text length, text).
g="$here/UiGame"
mkdir -p "$g"
step() { printf "\\x$(printf %02x "$1")\\x$(printf %02x "$2")"; head -c 64 /dev/zero; printf '\x00'; }
{ step 10 1; step 14 1; step 0 1; step 8 1; step 9 1; } >"$g/travel"
{ step 10 2; step 0 2; step 7 2; step 8 2; step 9 2; step 4 3; step 4 3; } >"$g/repeats"
{ step 13 1; step 12 1; step 15 1; step 16 1; step 17 1; step 18 1; step 19 1; step 5 1; } >"$g/messages"

# The character list: mode, slot count, order length and bytes, then 132-byte records (deletion,
# summary length, id, name in 40 bytes, summary in 64 bytes, play status).
l="$here/CharList"
mkdir -p "$l"
pad() { head -c "$1" /dev/zero; }
name40() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; pad $((40 - 2 * ${#1})); }
# A version-8 summary (37 bytes) with map 35, flags word f (chapter 1; PvP adds 0x200), padded to 64.
summary() { printf '\x08\x00\x23\x00bwen'; word "$2"; pad 16; word "$1"; printf '\x00'; pad 4; pad 27; }
record() { word "$1"; word "$2"; pad 16; name40 "$3"; if [ "$2" = 37 ]; then summary "$4" 1054260; else pad 64; fi; word "$5"; }
{ printf '\x00\x04\x03\x01\x02\x04'; record 0 37 Hero 1 0; record 0 37 Vexa 0x201 0; record 0 37 Nameless 1 107; } >"$l/saved-order"
{ printf '\x02\x02\x00'; record 0 37 Bob 0x201 0; record 0 3 Bad 0 0; record 3600 37 Gone 1 0; record 0 37 Al 1 0; } >"$l/pvp-first"
{ printf '\x00\x03\x04\x01\x01\xff\x09'; record 0 37 A 1 0; record 0 37 B 1 0; record 0 37 C 1 0; } >"$l/repaired"
{ printf '\x07\x00\x00'; record 0 8 Short 0 0; record 0 1 Zero 0 0; } >"$l/short-forms"
