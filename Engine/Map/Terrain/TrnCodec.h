// The terrain's bit store and its two codecs: the transform- and Huffman-coded heights of the
// stripped stage, and the run-length coded one-bit shadow images of every chunk.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

// Reads a byte stream most significant bit first. Reads past the end yield zero bits; the reader
// is empty once every bit has been consumed.
struct TrnBitReader {
    const uint8_t* start = nullptr;
    uint64_t totalBits = 0;
    uint64_t pos = 0;
};

void TrnBitReaderInit(TrnBitReader* reader, const void* data, uint32_t bytes);
// The next n bits (1..31) without consuming them, first bit most significant.
uint32_t TrnBitReaderPeek(const TrnBitReader* reader, uint32_t bitCount);
void TrnBitReaderAdvance(TrnBitReader* reader, uint32_t bitCount);
uint32_t TrnBitReaderRead(TrnBitReader* reader, uint32_t bitCount);
// Skips to the next byte boundary of the stream.
void TrnBitReaderAlign(TrnBitReader* reader);
uint64_t TrnBitReaderRemaining(const TrnBitReader* reader);
inline bool TrnBitReaderEmpty(const TrnBitReader* reader) {
    return TrnBitReaderRemaining(reader) == 0;
}
// Whole bytes touched so far (a partly read byte counts).
uint32_t TrnBitReaderBytesUsed(const TrnBitReader* reader);

// Writes bits most significant first into a bounded buffer; nothing goes past end.
struct TrnBitWriter {
    uint8_t* cur = nullptr;
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    uint32_t freeBits = 32;
    uint32_t acc = 0;
};

void TrnBitWriterInit(TrnBitWriter* writer, void* data, uint32_t bytes);
void TrnBitWriterPut(TrnBitWriter* writer, uint32_t bitCount, uint32_t value);
void TrnBitWriterFlush(TrnBitWriter* writer);

// ---- Canonical Huffman codes ----
constexpr uint32_t TRN_HUFF_MAX_LENGTH = 31;

struct TrnHuffTable {
    uint32_t symbolCount = 0;
    uint32_t codeCount = 0;
    uint32_t maxLength = 0;
    uint32_t counts[TRN_HUFF_MAX_LENGTH + 1] = {};
    TArray<uint32_t> symbols;
};

struct TrnHuffDecoder {
    uint8_t fastLength[256];
    uint16_t fastSymbol[256];
    uint32_t maxLength = 0;
    int32_t firstIndex[TRN_HUFF_MAX_LENGTH + 1];
    int32_t firstCode[TRN_HUFF_MAX_LENGTH + 1];
    int32_t lastCode[TRN_HUFF_MAX_LENGTH + 1];
    const uint32_t* symbols = nullptr;
    uint32_t codeCount = 0;
};

void TrnHuffTableInit(TrnHuffTable* table, uint32_t symbolCount, uint32_t maxLength);
// Reads the count width, the counts per length and the symbols; false on a stream that ends
// after the counts, a count width over 31 bits or more codes than symbols.
bool TrnHuffTableRead(TrnHuffTable* table, TrnBitReader* reader, uint32_t widthBits);
// False when the lengths describe more codes than fit (a code past 2^L - 1).
bool TrnHuffDecoderBuild(TrnHuffDecoder* decoder, const TrnHuffTable* table);
uint32_t TrnHuffDecode(const TrnHuffDecoder* decoder, TrnBitReader* reader);
void TrnHuffTableFree(TrnHuffTable* table);

// ---- Heights ----
constexpr uint32_t TRN_HEIGHT_SYMBOLS = 1024;
constexpr uint32_t TRN_HEIGHT_MAX_LENGTH = 18;
constexpr uint32_t TRN_HEIGHT_ESCAPE = 1023;

// Decodes one 32 x 32 block per chunk from cursor (bounded by end), appending dims.x * dims.y
// floats in stream order; the cursor moves past the bytes consumed. False on a damaged stream.
bool TrnDecodeHeights(uint32_t dimsX, uint32_t dimsY, const uint8_t** cursor, const uint8_t* end,
                      TArray<uint8_t>* out);
// The 4 x 4 inverse transform of one sub-block, coefficients c0..c15 to 16 values row by row.
void TrnInverseTransform(const int32_t coeffs[16], int32_t out[16]);

// ---- Shadow images ----
constexpr uint32_t TRN_SHADOW_WIDTH = 272;
constexpr uint32_t TRN_SHADOW_STRIDE = 34;
constexpr uint32_t TRN_SHADOW_ROWS = 272;
constexpr uint32_t TRN_SHADOW_BYTES = TRN_SHADOW_STRIDE * TRN_SHADOW_ROWS;

// Encodes rows of width bits; never writes past capacity, and outBytes counts what was written.
uint32_t TrnShadowEncode(const uint8_t* src, uint32_t width, uint32_t stride, uint32_t rows,
                         uint32_t capacity, uint8_t* out, uint32_t* outBytes);
// False when a row's runs do not add up to width or the bytes run out.
bool TrnShadowDecode(uint32_t srcBytes, const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t stride,
                     uint32_t rows);
