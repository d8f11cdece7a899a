#!/usr/bin/env bash
# Writes the seed inputs of FuzzTextDecode with the stringfile tool: a language byte, a 16-bit
# word count, the words of a coded string (little-endian), then a string file of texts 0 to 15.
# Usage: MakeTextDecodeCorpus.sh path/to/stringfile
set -euo pipefail
tool="$1"
out="$(cd "$(dirname "$0")" && pwd)/TextDecode"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# seed NAME HEADER-AND-WORDS STRINGFILE-OPTIONS... < lines
seed() {
    local name="$1" head="$2"
    shift 2
    cat >"$work/in.txt"
    "$tool" write --per-file 16 "$@" "$work/in.txt" "$work/file" >/dev/null
    { printf "$head"; cat "$work/file.0"; } >"$out/$name"
}

# Every text of the file, English, with tags, placeholders and numbers left unfilled.
seed english '\x00\x00\x00' <<'TEXT'
[an] apple and [an] pear
[the] [proper]Maria has 2[plur] sword[s]
3[plur] child["children"] and 1[sing] item[s]
a hero[f:"heroine"] [femalez043oz]
\[escaped] [lbracket]x[rbracket] [zz] <b>bold</b>
1[sep]000[plur] [nosep]2[sep]500[plur]
%num1% %str1% 100%% %unclosed
TEXT

# Text 1 with the number 5 and a nested text 2 holding the literal "a", joined to text 3.
seed nested '\x00\x0b\x00\x01\x01\x01\x01\x05\x01\x0a\x01\x02\x01\x07\x01\x61\x00\x01\x00\x01\x00\x02\x00\x03\x01' <<'TEXT'
zero
[the] %str1% has %num1% coins
[an] %str1%
and more.
TEXT

# German, French, Italian, Spanish and Korean articles (languages 3, 2, 4, 5, 1).
seed german '\x03\x00\x00' <<'TEXT'
[den] [m]Schild, [ein] [pf]Frauen, [ein] [proper][m]Hans
2[plur] Hund[e] und Katze[n]
TEXT
seed french '\x82\x00\x00' <<'TEXT'
[le] arbre, [le] [f]maison, [un] [proper][m]Paul, 2[plur] cheval[al]
TEXT
seed italian '\x04\x00\x00' <<'TEXT'
[il] [m]studente, [il] [pm]amici, [un] [f]amica, 2[plur] Libro[i]
TEXT
seed spanish '\x05\x00\x00' <<'TEXT'
[el] [pf]casas, [un] [u]agua, 2[plur] flor[es]
TEXT
seed korean '\x01\x00\x00' <<'TEXT'
책[을를] 사과[을를] 3[을를] A[을를] 책[으로로]
TEXT

# Text 1 enciphered, named with its security value 40000 (words 0x8101 0x1e40).
seed enciphered '\x00\x03\x00\x01\x01\x01\x81\x40\x1e' --encipher 1=40000 <<'TEXT'
open
hidden
TEXT

# Plain UTF-16 records, and a file cut inside its second record.
seed plain '\x00\x00\x00' --plain <<'TEXT'
plain [the] text
second
TEXT
head -c 50 "$out/plain" >"$out/damaged"
