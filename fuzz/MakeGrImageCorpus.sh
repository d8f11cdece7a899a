#!/usr/bin/env bash
# Writes the seed inputs of FuzzGrImage: a few picture files of each decoder with ImageMagick's
# convert, a paletted TGA whose palette has alpha, DDS cube maps (one with non-square faces),
# an ATEX file from the ATEX corpus, and files cut short.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/GrImage"
mkdir -p "$out"
rm -f "$out"/*

pic() { convert -size "$1" -seed 3 plasma:fractal "${@:2}"; }

pic 16x8 -depth 8 -type Palette bmp3:"$out/palette.bmp"
pic 8x8 -depth 8 tga:"$out/rgb24.tga"
pic 8x8 -depth 8 -type TrueColor pcx:"$out/rgb.pcx"
pic 8x8 -depth 8 psd:"$out/plain.psd"
pic 16x16 -depth 8 -define dds:compression=dxt1 -define dds:mipmaps=4 dds:"$out/dxt1.dds"
cp "$here/FuzzAtex/dxt5_alpha8.atex" "$out/"

python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]

# Colour-mapped TGA, 8 x 8, 256 entries of 32 bits; entry 1 half transparent.
tga = struct.pack('<BBBHHBHHHHBB', 0, 1, 1, 0, 256, 32, 0, 0, 8, 8, 8, 0x20)
tga += b''.join(struct.pack('<I', ((0x80 if e == 1 else 0xFF) << 24) | e * 0x010101) for e in range(256))
tga += bytes(i % 256 for i in range(64))
open(f'{out}/palette_alpha.tga', 'wb').write(tga)

def cube(width, height, levels):
    head = b'DDS ' + struct.pack('<7I', 124, 0x1007 | 0x20000, height, width, 0, 0, levels)
    head += bytes(44) + struct.pack('<2I', 32, 4) + b'DXT1' + bytes(20)
    head += struct.pack('<2I', 0x1000 | 0x400008, 0x200 | 0xFC00) + bytes(12)
    face = 0
    for l in range(levels):
        w, h = max(width >> l, 1), max(height >> l, 1)
        face += ((w + 3) // 4) * ((h + 3) // 4) * 8
    return head + bytes((0x5A + i * 13) & 0xFF for i in range(face * 6))

open(f'{out}/cube.dds', 'wb').write(cube(8, 8, 4))
open(f'{out}/cube_wide.dds', 'wb').write(cube(8, 4, 3))
PY

head -c 100 "$out/palette.bmp" >"$out/cut.bmp"
head -c 300 "$out/cube.dds" >"$out/cut_cube.dds"
