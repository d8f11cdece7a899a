#!/usr/bin/env bash
# Makes the seed corpus of the MP3 decoder's fuzz target: tiny lame-made files of every layer III
# variety the decoder handles. Each file starts with one byte that the target takes for its PCM
# room (0xFF: a whole frame). Needs lame and python3.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/FuzzMp3"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
# 0.1 s of two tones with a click, so a file holds a few frames with long and short blocks.
python3 - "$tmp/in.wav" <<'PY'
import math, struct, sys, wave
rate = 44100
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate)
    frames = bytearray()
    for i in range(rate // 10):
        t = i / rate
        click = 0.6 if 2000 <= i < 2100 else 0.0
        l = 0.3 * math.sin(2 * math.pi * 440 * t) + click * ((i * 7919) % 200 / 100 - 1)
        r = 0.3 * math.sin(2 * math.pi * 660 * t) - click * ((i * 104729) % 200 / 100 - 1)
        frames += struct.pack("<hh", int(l * 32767), int(r * 32767))
    w.writeframes(bytes(frames))
PY
make() {
  lame --quiet -t $2 "$tmp/in.wav" "$tmp/$1.mp3"
  { printf '\xff'; cat "$tmp/$1.mp3"; } > "$out/$1.mp3"
}
make stereo "-m s -b 128"
make joint "-m j -b 96"
make mono "-m m -b 64"
make crc "-p -m f -b 112"
make nores "--nores -b 80"
make mpeg2 "--resample 22.05 -b 32"
make mpeg25 "--resample 8 -b 16 -m m"
# The same joint-stereo file with a PCM room too small for a frame.
{ printf '\x01'; cat "$tmp/joint.mp3"; } > "$out/joint-small-room.mp3"
