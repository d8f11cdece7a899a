#!/usr/bin/env bash
# Writes the seed inputs of FuzzImgFiles with ImageMagick's convert: small BMP, DDS, DCX, PCX, PSD
# and TGA files of every form the readers take (plain and run-length, paletted, grey, bit fields,
# DXT with mips, layers), and a few cut short.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/ImgFiles"
mkdir -p "$out"
rm -f "$out"/*

pic() { convert -size "$1" -seed 3 plasma:fractal "${@:2}"; }
alpha() { convert -size "$1" -seed 5 plasma:fractal \( gradient:white-black \) -alpha off -compose CopyOpacity -composite "${@:2}"; }

pic 13x7 -depth 8 bmp3:"$out/rgb24.bmp"
pic 16x8 -depth 8 -type Palette bmp3:"$out/palette.bmp"
pic 16x8 -depth 8 -type Palette -compress RLE bmp3:"$out/rle8.bmp"
pic 9x5 -depth 8 -define bmp:subtype=RGB565 bmp:"$out/fields565.bmp"
alpha 8x8 -depth 8 bmp:"$out/alpha.bmp"
pic 11x6 -depth 8 tga:"$out/rgb24.tga"
pic 11x6 -depth 8 -compress RLE tga:"$out/rle24.tga"
alpha 8x8 -depth 8 -compress RLE tga:"$out/rle32.tga"
pic 12x6 -depth 8 -type Palette tga:"$out/palette.tga"
pic 12x6 -depth 8 -type Grayscale -compress RLE tga:"$out/grey.tga"
pic 10x6 -depth 8 -compress RLE psd:"$out/rle.psd"
pic 10x6 -depth 8 -compress None psd:"$out/raw.psd"
alpha 8x8 -depth 8 psd:"$out/alpha.psd"
pic 8x8 -depth 8 -type Grayscale psd:"$out/grey.psd"
pic 12x6 -depth 8 -type TrueColor pcx:"$out/rgb.pcx"
pic 12x6 -depth 8 -type Palette pcx:"$out/palette.pcx"
pic 16x16 -depth 8 \( -size 8x8 -seed 4 plasma:fractal \) \( -size 4x4 -seed 6 plasma:fractal \) -type TrueColor dcx:"$out/pages.dcx"
pic 16x16 -depth 8 -define dds:compression=dxt1 -define dds:mipmaps=4 dds:"$out/dxt1.dds"
alpha 8x8 -depth 8 -define dds:compression=dxt5 -define dds:mipmaps=3 dds:"$out/dxt5.dds"
alpha 6x4 -depth 8 -define dds:compression=none -define dds:mipmaps=0 dds:"$out/argb.dds"

# Files cut short.
head -c 100 "$out/rgb24.bmp" >"$out/cut.bmp"
head -c 60 "$out/rle24.tga" >"$out/cut.tga"
head -c 150 "$out/dxt1.dds" >"$out/cut.dds"
head -c 200 "$out/rle.psd" >"$out/cut.psd"
