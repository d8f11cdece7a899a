#!/usr/bin/env bash
# Writes the seed inputs of FuzzFrameForm: form files encoded by iconv as the program stores them
# (UTF-16 with the byte order mark), and a few in other encodings that define nothing.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/FrameForm"
mkdir -p "$out"
form() {  # name, encoding, text
    printf '%b' "$3" | iconv -f UTF-8 -t "$2" >"$out/$1"
}
form letters UTF-16 '[Dlg]\nDefSize = 400, 300\nLT = 10, 20, 80, 24, LT\nRB = 10, 20, 80, 24, RB\nLRTB = 1, 2, 3, 4, LRTB, 50, 60\nHV = 5, -4, 80, 24, hv\nFree = 10, 20, 80, 24\nScr = 1, 2, 3, 4, RBS\n'
form contain UTF-16 '[Scaled]\nDefSize = 400, 300\nScaleMode = contain\nA = 10, 20, 80, 24, LT\nB = 0, 0, 0, 0, RB\n'
form broken UTF-16 '[NoSize]\nScaleMode = CONTAIN\nC = x, 0x7fffffff, -1, 99999999999, ???, -5\n[NoSize]\n[Main]\n[MAIN]\nD = "1,2", ;\n'
form wide UTF-16 '[Wide]\nDefSize = 65536, 1\nW = 65535, -32769, 65535, 65535, LRTB, 65535, 65535\n'
form many UTF-16 "$(for s in 1 2 3; do printf '[F%d]\\nDefSize = 10, 10\\n' "$s"; for k in $(seq 1 30); do printf 'K%d = %d, %d, 5, 5, RB\\n' "$k" "$k" "$s"; done; done)"
form big-endian UTF-16BE '[Odd]\nDefSize = 400, 300\nA = 1, 2, 3, 4, LT\n'
form no-mark UTF-16LE '[Odd]\nDefSize = 400, 300\nA = 1, 2, 3, 4, LT\n'
