// Inside of the MP3 decoder: the shared tables built at start-up and the stages of one frame.
// Only the decoder's sources and its tests include this header.
#pragma once

#include "Engine/Sound/Mp3/Mp3Api.h"

constexpr uint32_t MP3_HUFF_TABLES = 34;
constexpr uint32_t MP3_HUFF_TREE_NODES = 512;
// Coded values per channel: 576 lines and the two a last count1 quadruple may spill into.
constexpr uint32_t MP3_CODED_VALUES = 578;
constexpr uint16_t MP3_CODED_SIGN = 0x4000;
constexpr uint32_t MP3_POW43_ENTRIES = 8208;
// The intensity position that marks a line as not intensity coded.
constexpr uint8_t MP3_IS_NONE = 7;

struct Mp3HuffNode {
    int16_t child[2];  // 0: none
    int16_t x;         // -1: inner node
    int16_t y;
};

// One decoding tree with its 8-bit lookup: value x | y << 4 and codeword length; a length above 8
// says the codeword is longer and the tree decides.
struct Mp3HuffTable {
    Mp3HuffNode* tree;
    uint8_t lookValue[256];
    uint8_t lookLength[256];
    // Longer codewords by their first 8 bits: the next subBits[first] bits index subStart[first]
    // onwards in sub, whose entries hold value | whole length << 8 (the bits the tree walk would
    // take, also where it ends on a missing child with value 0). subBits 0: no such entry.
    uint8_t subBits[256];
    uint16_t subStart[256];
    uint16_t* sub;
};

struct Mp3Tables {
    Mp3HuffTable* huff[MP3_HUFF_TABLES];  // null for slot 0; slots sharing codes share a table
    uint32_t linbits[MP3_HUFF_TABLES];
    float* pow43;           // x^(4/3), x = 0..8207
    float gainHalf[256];    // 2^(-k/2)
    float gainTwo[256];     // 2^(-2k)
    float imdctWin[4][36];  // by block type; type 2's row is unused
    // Synthesis window: row p (time-slot lag p mod 16; 32 rows, so that any rotation of the 16
    // slots reads one run) holds D[j + 32 (p mod 16)] x 32767 for the 32 outputs j. That is the
    // output scale 32767 / 2 times the factor 2 of the matrixing, which Mp3Dct32 leaves out.
    alignas(16) float synthWin[32][32];
    // Filter-bank position of every transmitted line of a short block, per band row (0..8).
    uint16_t reorder[9][576];
    float aliasCs[8];
    float aliasCa[8];
    // Fast transforms: 1 / (2 cos) factors of the 32-point DCT, level by level (16, 8, 4, 2, 1).
    float dct32[31];
    // 36-point IMDCT: the 9-point DCT-III, then 1 / (2 cos(pi (2n + 1) / 36)) and
    // 1 / (2 cos(pi (2n + 1) / 72)).
    float dct9[9][9];
    float imdctPost36[9];
    float imdctPost72[18];
    // 12-point IMDCT: the 6-point DCT-IV and the short window sin((i + 0.5) pi / 12).
    float dct6[6][6];
    float shortWin[12];
    // Lane width of the filter bank: 8 where the processor has AVX2, else 4; 0 runs the plain
    // scalar path, which the lane kernels match bit for bit.
    uint32_t lanes;
};
extern Mp3Tables s_mp3;
extern uint32_t s_mp3Started;

// Short blocks, mixed or not.
inline bool Mp3IsShort(const Mp3GranuleInfo& g) {
    return g.window_switching_flag && g.block_type == 2;
}

// Bit readers, most significant bit first. Mp3ReadBits takes count 1..25.
inline uint32_t Mp3ReadBitsRaw(const uint8_t* bytes, uint32_t pos, uint32_t count) {
    const uint8_t* p = bytes + (pos >> 3);
    uint32_t word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return (word << (pos & 7)) >> (32 - count);
}
uint32_t Mp3ReadBits(const uint8_t* bytes, uint32_t* pos, uint32_t count);
// Reads from the reservoir: a position outside it reads as zero bits, so corrupt lengths never
// leave the buffer. The position advances either way.
uint32_t Mp3ReadResBits(Mp3Stream* stream, uint32_t count);
uint32_t Mp3PeekResByte(const Mp3Stream* stream);

// Frame layer.
int Mp3SyncFrame(Mp3Stream* stream, int32_t position);
int Mp3ReadSideInfo(Mp3Stream* stream);
// Decodes the frame into the PCM area. Returns 0 when the frame was skipped because its main data
// begins before anything the stream has kept, else 1.
int Mp3DecodeFrame(Mp3Stream* stream);
// Band row of the frame: ID x 3 + sampling-frequency index; 6 + index for MPEG-2.5.
uint32_t Mp3BandRow(const Mp3Stream* stream);
// The long part of a mixed block, in lines from the start of the spectrum: where short band 3
// starts in the transmitted order, which is where the scale factors switch from long bands to short
// ones. Line 36 (two subbands) at every rate but 8 kHz, where it is line 72 (four subbands, long
// bands 0..5). The requantiser, the stereo stage, the reordering and the filter bank all split a
// mixed block there.
uint32_t Mp3MixedLongLines(uint32_t row);

// Spectrum.
int Mp3HuffmanDecode(Mp3Stream* stream, uint32_t gr, uint32_t ch, uint16_t* coded);
void Mp3ReadScaleFactors1(Mp3Stream* stream, uint32_t gr, uint32_t ch);
void Mp3ReadScaleFactors2(Mp3Stream* stream, uint32_t gr, uint32_t ch);
int Mp3Requantize(Mp3Stream* stream, uint32_t gr, uint32_t ch, const uint16_t* coded, float* lines);
// Decodes one Huffman value of a table at the reservoir position.
uint32_t Mp3HuffDecodeValue(Mp3Stream* stream, const Mp3HuffTable* table);
// The same from the top bits of word (most significant first), setting *used to the bits taken.
uint32_t Mp3HuffDecodeWord(uint64_t word, uint32_t* used, const Mp3HuffTable* table);

// Stereo, reordering and alias reduction.
int Mp3Stereo(Mp3Stream* stream, uint32_t gr, float (*in)[576], float (*out)[576]);
void Mp3LsfIntensityRatio(uint32_t position, float io, uint32_t line, float* kl, float* kr);
int Mp3AliasReduce(Mp3Stream* stream, uint32_t gr, uint32_t ch, float* lines);

// Hybrid filter bank and synthesis. Subband samples are [time slot 0..17][subband 0..31].
// overlap[i * overlapStep] is the subband's overlap value i.
void Mp3ImdctLong(float* lines, uint32_t sb, float (*samples)[32], float* overlap, const float* window,
                  uint32_t overlapStep);
void Mp3ImdctShort(float* lines, uint32_t sb, float (*samples)[32], float* overlap, uint32_t overlapStep);
void Mp3Dct32(const float* in, float* first, float* other);
void Mp3SynthWindow(const float (*half)[32], uint32_t slot, int16_t* out, uint32_t step);
void Mp3HybridSynth(Mp3Stream* stream, uint32_t gr, float (*lines)[576], uint32_t limit);
uint32_t Mp3SubbandLimit(const Mp3Stream* stream, uint32_t gr);
// Fills the transform constants of s_mp3 (part of Mp3Startup).
void Mp3BuildSynthTables();

// Lane kernels of the filter bank (Mp3LanesInt.h), four lanes wide and eight.
namespace Mp3Lanes4 {
void ImdctLong(const float* lines, uint32_t step, uint32_t sb, float (*samples)[32], float (*overlap)[32],
               const float* window, const float* dct9, const float* post36, const float* post72);
void OverlapOut(uint32_t sb, float (*samples)[32], float (*overlap)[32]);
void Window(const float (*window)[32], const float (*half)[32], int16_t* out);
void Dct32(const float* const* in, float* const* first, float* const* other, const float* c);
}  // namespace Mp3Lanes4
namespace Mp3Lanes8 {
void ImdctLong(const float* lines, uint32_t step, uint32_t sb, float (*samples)[32], float (*overlap)[32],
               const float* window, const float* dct9, const float* post36, const float* post72);
void OverlapOut(uint32_t sb, float (*samples)[32], float (*overlap)[32]);
void Window(const float (*window)[32], const float (*half)[32], int16_t* out);
void Dct32(const float* const* in, float* const* first, float* const* other, const float* c);
}  // namespace Mp3Lanes8
