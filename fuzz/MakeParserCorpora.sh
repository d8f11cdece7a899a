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
