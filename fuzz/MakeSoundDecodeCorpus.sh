#!/usr/bin/env bash
# Makes the seed corpus of the sound decode target from the MP3 target's lame-made seeds: each
# file once plain, once looping, and once behind a trim header (leading 5, trailing 7 sample
# frames; one with counts past the data).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/FuzzSoundDecodeTask"
mkdir -p "$out"
for f in "$here"/FuzzMp3/*.mp3; do
  name=$(basename "$f" .mp3)
  tail -c +2 "$f" > "$out/.body"
  { printf '\x00'; cat "$out/.body"; } > "$out/$name-plain"
  { printf '\x06'; cat "$out/.body"; } > "$out/$name-loop"
  { printf '\x01\x05\x00\x00\x00\x07\x00\x00\x00'; cat "$out/.body"; } > "$out/$name-trim"
done
{ printf '\x03\xff\xff\x00\x00\x00\x00\x00\x00'; cat "$out/.body"; } > "$out/overtrim-loop"
rm -f "$out/.body"
