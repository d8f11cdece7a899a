// The numeric tables of MPEG audio layer III, generated into Mp3Tables.cpp by
// tools/GenMp3Tables.py. Only the decoder's own sources include this header, and the tools' MP3
// writer, which codes with the same codewords and analyses with the same window.
#pragma once

#include <cstdint>

// Compact Huffman descriptions: per table, 5-byte entries {x, y, length, code bits 0..7, code bits
// 8..15} ended by MP3_HUFF_DESC_END where the next entry would start. Bit k of the 16-bit code is
// the k-th of the codeword's last min(length, 16) bits in stream order; the bits before those are
// 0. Count1 tables hold the 4-bit value vwxy in both x and y.
constexpr uint8_t MP3_HUFF_DESC_END = 100;
extern const uint8_t MP3_HUFF_DESC[];
// Per table slot 0..33: offset of its description in MP3_HUFF_DESC (-1: no codes), and linbits.
extern const int16_t MP3_HUFF_SLOT_DESC[34];
extern const uint8_t MP3_HUFF_SLOT_LINBITS[34];

// Scale-factor band starts, rows 0..2 MPEG-2 (22.05, 24, 16 kHz), 3..5 MPEG-1 (44.1, 48, 32 kHz),
// 6..8 the MPEG-2.5 rates (11.025, 12, 8 kHz): 23 long starts, 14 short starts per window.
extern const uint16_t MP3_SFB_LONG[9 * 23];
extern const uint8_t MP3_SFB_SHORT[9 * 14];

// MPEG-1 slen1, slen2 per scalefac_compress.
extern const uint8_t MP3_SLEN1[16 * 2];
// MPEG-2 number of scale factors per slen group: [row 0..5][column 0..2][group 0..3].
extern const uint8_t MP3_LSF_NR_OF_SFB[6 * 3 * 4];
// MPEG-2 scalefac_compress, expanded: [case 0..1][scalefac_compress 0..511].
// Slen0..3 in the four nibbles; row of MP3_LSF_NR_OF_SFB in bits 0..3 and preflag in bit 4.
extern const uint16_t MP3_LSF_SLEN[2 * 512];
extern const uint8_t MP3_LSF_ROW[2 * 512];

extern const uint8_t MP3_PRETAB[22];
// Layer III bitrates in kbit/s: [ID 0..1][bitrate index 0..14], index 0 (free format) 0.
extern const uint16_t MP3_BITRATE_KBPS[2 * 15];
// Sampling rates in Hz: [MPEG-1, MPEG-2, MPEG-2.5][sampling-frequency index 0..2].
extern const uint16_t MP3_SAMPLE_RATE[3 * 3];
// Synthesis window D[i] x 65536, i = 0..511 (every coefficient is a multiple of 2^-16).
extern const int32_t MP3_SYNTH_WINDOW_K[512];

// FNV-1a (64 bits) over each table's values as little-endian 32-bit integers, as the generator
// computed it from the table files.
struct Mp3TableSum {
    const char* name;
    uint32_t count;
    uint64_t sum;
};
constexpr uint32_t MP3_TABLE_SUM_COUNT = 13;
extern const Mp3TableSum MP3_TABLE_SUMS[MP3_TABLE_SUM_COUNT];
