/*
 * Unpacks terrain heights and packs and unpacks one-bit shadow images. Heights come as blocks of
 * 32 x 32, each with its own header and Huffman table; bits become symbols, symbols become
 * coefficients, and an inverse transform turns these into values stored as floats. The bit reader
 * yields zeros past the end of its data, so the decoders test for an empty reader to notice input
 * that stops short. Shadow rows are run lengths, coded row by row and rebuilt through the bit
 * writer, which drops bytes that do not fit.
 */
#include "Engine/Map/Terrain/TrnCodec.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Math.h"

#include <cstring>

// ---- Bit reader ----

void TrnBitReaderInit(TrnBitReader* reader, const void* data, uint32_t bytes) {
    reader->start = static_cast<const uint8_t*>(data);
    // Kept in 64 bits because 512 MiB or more, times 8, would overflow 32 bits.
    reader->totalBits = uint64_t(bytes) * 8;
    reader->pos = 0;
}

// The high bit of each byte comes first: for bytes A5 3C at position 4, 8 bits give 0x53. A count
// of 0 would shift by 64, which is undefined, hence the first assertion.
uint32_t TrnBitReaderPeek(const TrnBitReader* reader, uint32_t bitCount) {
    ASSERT(bitCount);
    ASSERT(bitCount < 8 * sizeof(uint32_t));
    const uint64_t totalBytes = reader->totalBits / 8;
    const uint64_t byte = reader->pos / 8;
    const uint32_t shift = uint32_t(reader->pos % 8);
    uint64_t window = 0;
    // After a shift of up to 7, eight bytes still hold 57 bits, enough for the largest request of
    // 31. Near the end, bytes are gathered singly and those beyond it count as zero.
    if (byte + 8 <= totalBytes) {
        memcpy(&window, reader->start + byte, 8);
        window = __builtin_bswap64(window);
    } else {
        for (uint64_t i = 0; i < 8; ++i)
            window = (window << 8) | (byte + i < totalBytes ? reader->start[byte + i] : 0u);
    }
    return uint32_t((window << shift) >> (64 - bitCount));
}

void TrnBitReaderAdvance(TrnBitReader* reader, uint32_t bitCount) {
    const uint64_t pos = reader->pos + bitCount;
    reader->pos = pos < reader->totalBits ? pos : reader->totalBits;
}

uint32_t TrnBitReaderRead(TrnBitReader* reader, uint32_t bitCount) {
    const uint32_t value = TrnBitReaderPeek(reader, bitCount);
    TrnBitReaderAdvance(reader, bitCount);
    return value;
}

void TrnBitReaderAlign(TrnBitReader* reader) {
    // The total is whole bytes, so the bits left modulo 8 are the distance to the next boundary:
    // at position 13 of 64, 51 are left and 3 are skipped.
    TrnBitReaderAdvance(reader, uint32_t(TrnBitReaderRemaining(reader) % 8));
}

uint64_t TrnBitReaderRemaining(const TrnBitReader* reader) {
    return reader->totalBits - reader->pos;
}

uint32_t TrnBitReaderBytesUsed(const TrnBitReader* reader) {
    return uint32_t((reader->pos + 7) / 8);
}

// ---- Bit writer ----

void TrnBitWriterInit(TrnBitWriter* writer, void* data, uint32_t bytes) {
    writer->start = writer->cur = static_cast<uint8_t*>(data);
    writer->end = writer->start + bytes;
    writer->freeBits = 32;
    writer->acc = 0;
}

// The accumulator fills from its top bit and leaves as four bytes, high byte first. A value that
// does not fit is divided: with 3 bits free, 10110 puts 101 in this word and 10 at the top of the
// next.
void TrnBitWriterPut(TrnBitWriter* writer, uint32_t bitCount, uint32_t value) {
    ASSERT(bitCount < 8 * sizeof(uint32_t));
    ASSERT(!(value & ~((1u << bitCount) - 1)));
    if (!bitCount)
        return;
    if (bitCount <= writer->freeBits) {
        writer->freeBits -= bitCount;
        writer->acc |= writer->freeBits < 32 ? value << writer->freeBits : 0;
        if (writer->freeBits)
            return;
        bitCount = 0;
    } else {
        bitCount -= writer->freeBits;
        writer->acc |= value >> bitCount;
        writer->freeBits = 0;
    }
    for (uint32_t i = 0; i < 4 && writer->cur < writer->end; ++i)
        *writer->cur++ = uint8_t(writer->acc >> (24 - 8 * i));
    writer->freeBits = 32 - bitCount;
    writer->acc = bitCount ? (value & ((1u << bitCount) - 1)) << writer->freeBits : 0;
}

void TrnBitWriterFlush(TrnBitWriter* writer) {
    // Writes just the bytes that hold bits, padded with zeros, so 10 held bits give 2 bytes.
    for (uint32_t held = 32 - writer->freeBits, i = 0; held > 0 && writer->cur < writer->end; ++i) {
        *writer->cur++ = uint8_t(writer->acc >> (24 - 8 * i));
        held = held > 8 ? held - 8 : 0;
    }
    writer->freeBits = 32;
    writer->acc = 0;
}

// ---- Huffman ----

void TrnHuffTableInit(TrnHuffTable* table, uint32_t symbolCount, uint32_t maxLength) {
    ASSERT(symbolCount >= 2);
    ASSERT(maxLength <= TRN_HUFF_MAX_LENGTH);
    table->symbolCount = symbolCount;
    table->maxLength = maxLength;
    table->codeCount = 0;
    memset(table->counts, 0, sizeof(table->counts));
    table->symbols.Clear();
}

bool TrnHuffTableRead(TrnHuffTable* table, TrnBitReader* reader, uint32_t widthBits) {
    const uint32_t width = TrnBitReaderRead(reader, widthBits) + 1;
    if (width > 31)
        return false;
    uint64_t codeCount = 0;
    for (uint32_t length = 1; length <= table->maxLength; ++length) {
        table->counts[length] = TrnBitReaderRead(reader, width);
        codeCount += table->counts[length];
    }
    // Tested before the symbol array is sized, so damaged counts cannot ask for more entries than
    // there are symbols.
    if (TrnBitReaderEmpty(reader) || codeCount > table->symbolCount)
        return false;
    table->codeCount = uint32_t(codeCount);
    // Wide enough for the largest symbol: 300 symbols give 299, which needs 9 bits.
    const uint32_t symbolBits = MathHighBitPos(table->symbolCount - 1) + 1;
    uint32_t* symbols = table->symbols.New(table->codeCount);
    for (uint32_t i = 0; i < table->codeCount; ++i)
        symbols[i] = TrnBitReaderRead(reader, symbolBits);
    return true;
}

bool TrnHuffDecoderBuild(TrnHuffDecoder* decoder, const TrnHuffTable* table) {
    memset(decoder->fastLength, 0, sizeof(decoder->fastLength));
    memset(decoder->fastSymbol, 0, sizeof(decoder->fastSymbol));
    decoder->maxLength = table->maxLength;
    // The pointer is borrowed, so the table's symbols must stay in place while the decoder is
    // used.
    decoder->symbols = table->symbols.Ptr();
    decoder->codeCount = table->codeCount;
    uint64_t code = 0;
    uint32_t index = 0;
    // Codes run on within a length and double when moving to the next, so one code of length 1 and
    // one of length 2 are 0 and 10. The fast table is indexed by the next 8 bits, and a short code
    // fills each entry it begins: 0 takes 0 to 127, 10 takes 128 to 191.
    for (uint32_t length = 1; length <= table->maxLength; ++length) {
        const uint32_t count = table->counts[length];
        decoder->firstIndex[length] = int32_t(index);
        decoder->firstCode[length] = int32_t(code);
        decoder->lastCode[length] = -1;
        if (count) {
            // Lengths that promise more codes than the length holds are not a prefix code.
            if (code + count > (uint64_t(1) << length))
                return false;
            decoder->lastCode[length] = int32_t(code + count - 1);
            if (length <= 8) {
                for (uint32_t i = 0; i < count; ++i) {
                    const uint32_t first = uint32_t(code + i) << (8 - length);
                    for (uint32_t e = 0; e < (1u << (8 - length)); ++e) {
                        decoder->fastLength[first + e] = uint8_t(length);
                        decoder->fastSymbol[first + e] = uint16_t(table->symbols[index + i]);
                    }
                }
            }
        }
        code += count;
        index += count;
        code *= 2;
    }
    return true;
}

uint32_t TrnHuffDecode(const TrnHuffDecoder* decoder, TrnBitReader* reader) {
    const uint32_t b = TrnBitReaderPeek(reader, 8);
    if (decoder->fastLength[b]) {
        TrnBitReaderAdvance(reader, decoder->fastLength[b]);
        return decoder->fastSymbol[b];
    }
    // No code of up to 8 bits matched, so the code grows bit by bit until it falls within the
    // range of its length. Bits that match no code give symbol 0, just as a real symbol 0 would.
    TrnBitReaderAdvance(reader, 8);
    int64_t code = b;
    for (uint32_t length = 9; length <= decoder->maxLength; ++length) {
        code = code * 2 + TrnBitReaderRead(reader, 1);
        if (decoder->lastCode[length] != -1 && code <= decoder->lastCode[length] &&
            code >= decoder->firstCode[length])
            return decoder->symbols[decoder->firstIndex[length] + (code - decoder->firstCode[length])];
    }
    return 0;
}

void TrnHuffTableFree(TrnHuffTable* table) {
    table->symbols.Destroy();
    table->codeCount = 0;
}

// ---- Heights ----

void TrnInverseTransform(const int32_t coeffs[16], int32_t out[16]) {
    // Unsigned arithmetic: damaged data may carry any coefficients, and wrapping keeps them defined.
    uint32_t t[16];
    // Columns first, then rows, with the same step: 10, 2, 1, 3 give 7, 9, 9, 15. If only
    // coeffs[0] is set, to 7, all 16 results are 7, so it carries the level of the whole patch.
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t a = uint32_t(coeffs[k]), b = uint32_t(coeffs[4 + k]), c = uint32_t(coeffs[8 + k]),
                       d = uint32_t(coeffs[12 + k]);
        t[k] = a - b - c;
        t[4 + k] = a - b + c;
        t[8 + k] = a + b - d;
        t[12 + k] = a + b + d;
    }
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t a = t[4 * j], b = t[4 * j + 1], c = t[4 * j + 2], d = t[4 * j + 3];
        out[4 * j] = int32_t(a - b - c);
        out[4 * j + 1] = int32_t(a - b + c);
        out[4 * j + 2] = int32_t(a + b - d);
        out[4 * j + 3] = int32_t(a + b + d);
    }
}

namespace TrnCodecDetail {

int32_t SignExtend16(uint32_t value) {
    return int32_t(int16_t(uint16_t(value)));
}

bool DecodeBlock(TrnBitReader* reader, float* block) {
    // Values are stored as unsigned offsets from a signed base: base -20 and offset 25 give 5. The
    // width fields hold one less than the width, so 1 to 16 bits.
    const int32_t dcBase = SignExtend16(TrnBitReaderRead(reader, 16));
    const uint32_t dcBits = TrnBitReaderRead(reader, 4) + 1;
    const int32_t escBase = SignExtend16(TrnBitReaderRead(reader, 16));
    const uint32_t escBits = TrnBitReaderRead(reader, 4) + 1;
    TrnBitReaderAlign(reader);

    TrnHuffTable table;
    TrnHuffTableInit(&table, TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_LENGTH);
    TrnHuffDecoder decoder;
    bool ok = TrnHuffTableRead(&table, reader, 8) && TrnHuffDecoderBuild(&decoder, &table);
    // Eight bands of eight 4 x 4 patches make up the block. The reader is tested before each
    // coefficient, since reading on would just give zeros.
    for (uint32_t band = 0; ok && band < 8; ++band) {
        for (uint32_t sub = 0; ok && sub < 8; ++sub) {
            int32_t coeffs[16];
            if (TrnBitReaderEmpty(reader)) {
                ok = false;
                break;
            }
            coeffs[0] = int32_t(uint32_t(dcBase) + TrnBitReaderRead(reader, dcBits));
            for (uint32_t i = 1; i < 16; ++i) {
                if (TrnBitReaderEmpty(reader)) {
                    ok = false;
                    break;
                }
                // Ordinary symbols are centred on 512, so 515 means 3 and 500 means -12.
                const uint32_t symbol = TrnHuffDecode(&decoder, reader);
                coeffs[i] = symbol == TRN_HEIGHT_ESCAPE
                                ? int32_t(uint32_t(escBase) + TrnBitReaderRead(reader, escBits))
                                : int32_t(symbol) - 512;
            }
            if (!ok)
                break;
            int32_t values[16];
            TrnInverseTransform(coeffs, values);
            for (uint32_t r = 0; r < 4; ++r)
                for (uint32_t c = 0; c < 4; ++c)
                    block[(4 * band + r) * 32 + 4 * sub + c] = float(values[4 * r + c]);
        }
    }
    TrnBitReaderAlign(reader);
    TrnHuffTableFree(&table);
    return ok;
}

}  // namespace TrnCodecDetail

bool TrnDecodeHeights(uint32_t dimsX, uint32_t dimsY, const uint8_t** cursor, const uint8_t* end,
                      TArray<uint8_t>* out) {
    ASSERT(dimsX % 32 == 0);
    ASSERT(dimsY % 32 == 0);
    ASSERT(*cursor <= end);
    TrnBitReader reader;
    TrnBitReaderInit(&reader, *cursor, uint32_t(end - *cursor));
    const uint32_t blocks = (dimsX / 32) * (dimsY / 32);
    constexpr uint32_t BLOCK_BYTES = 32 * 32 * sizeof(float);
    const uint32_t first = out->Count();
    // Appends room for all blocks behind what out already holds; 64 x 32 adds 2 x 4096 bytes. A
    // failure leaves the cursor unmoved, but the added bytes stay.
    out->New(blocks * BLOCK_BYTES);
    float block[32 * 32];
    for (uint32_t i = 0; i < blocks; ++i) {
        if (!TrnCodecDetail::DecodeBlock(&reader, block))
            return false;
        memcpy(out->Ptr() + first + size_t(i) * BLOCK_BYTES, block, BLOCK_BYTES);
    }
    *cursor += TrnBitReaderBytesUsed(&reader);
    return true;
}

// ---- Shadow images ----

namespace TrnCodecDetail {

struct RunOut {
    uint8_t* out;
    uint32_t capacity;
    uint32_t written;
    void Put(uint8_t byte) {
        if (written < capacity)
            out[written++] = byte;
    }
    // A byte up to 254 ends a run; 255 means 254 pixels with more to come, so 600 becomes 255,
    // 255, 92. The byte that ends a long run is 1 to 254 and not 0, because the decoder leaves a
    // row once its width is reached.
    void Run(uint32_t bits) {
        if (bits >= 255) {
            for (uint32_t k = (bits - 255) / 254 + 1; k > 0; --k)
                Put(255);
            bits -= ((bits - 255) / 254 + 1) * 254;
        }
        Put(uint8_t(bits));
    }
};

}  // namespace TrnCodecDetail

uint32_t TrnShadowEncode(const uint8_t* src, uint32_t width, uint32_t stride, uint32_t rows,
                         uint32_t capacity, uint8_t* out, uint32_t* outBytes) {
    TrnCodecDetail::RunOut writer{out, capacity, 0};
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = src + size_t(r) * stride;
        auto bit = [row](uint32_t i) { return (row[i / 8] >> (7 - i % 8)) & 1u; };
        // Each row starts from value 0, so one that begins with a set bit opens with an empty run:
        // 11100000 becomes 0, 3, 5.
        uint32_t value = 0;
        uint32_t run = 0;
        for (uint32_t i = 0; i < width; ++i) {
            if (bit(i) == value) {
                ++run;
                continue;
            }
            if (run || i == 0)
                writer.Run(run);
            value ^= 1;
            run = 1;
        }
        if (run)
            writer.Run(run);
    }
    *outBytes = writer.written;
    return 1;
}

bool TrnShadowDecode(uint32_t srcBytes, const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t stride,
                     uint32_t rows) {
    const uint8_t* in = src;
    const uint8_t* inEnd = src + srcBytes;
    const uint32_t rowBytes = (width + 7) / 8;
    for (uint32_t r = 0; r < rows; ++r) {
        TrnBitWriter writer;
        // Limited to the row's own bytes, so padding up to the stride is not touched.
        TrnBitWriterInit(&writer, dst + size_t(r) * stride, rowBytes);
        uint32_t sum = 0;
        uint32_t value = 0;
        while (sum < width && in < inEnd) {
            const uint8_t b = *in++;
            const uint32_t bits = b == 255 ? 254 : b;
            if (sum + bits > width)
                return false;
            // TrnBitWriterPut takes at most 31 bits, so 254 goes as eight pieces of 31 and one of
            // 6.
            for (uint32_t left = bits; left > 0;) {
                const uint32_t piece = left < 31 ? left : 31;
                TrnBitWriterPut(&writer, piece, value ? (1u << piece) - 1 : 0);
                left -= piece;
            }
            sum += bits;
            if (b != 255)
                value ^= 1;
        }
        if (sum != width)
            return false;
        TrnBitWriterFlush(&writer);
    }
    return true;
}
