#!/usr/bin/env bash
# Writes the seed inputs of FuzzUtf8: well-formed text of every sequence length, and the
# malformed forms the decoder must drop.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/Utf8"
mkdir -p "$out"
printf 'plain ascii text\r\n' >"$out/ascii"
printf 'caf\xc3\xa9 \xe2\x82\xac5 \xe6\x97\xa5\xe6\x9c\xac' >"$out/mixed"
printf '\xed\xa0\xbd\xed\xb8\x80' >"$out/surrogates"
printf 'a\xc0\x80b\xc0\xafc\xe0\x80\xafd\xc1\xbf' >"$out/overlong"
printf 'x\xf0\x9f\x98\x80y\xf8\x88\x80\x80\x80z' >"$out/long-leads"
printf '\x80\xbf\xc3A\xe2\x82B\xe2' >"$out/broken"
printf 'ab\0\xc3\xa9' >"$out/embedded-zero"
