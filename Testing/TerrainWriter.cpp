/*
 * Serialises a terrain strip into tagged sections and computes the heights its coefficients stand
 * for. WriteTerrainStrip writes a fixed head, then each section behind its tag byte, and calls
 * WriteTerrainHeightBlock once per chunk. Bit-packed parts start and end on byte boundaries, so
 * they can sit between plain bytes. Empty fields of the strip are replaced by default content of
 * the right length. TerrainBlockHeights evaluates the same coefficients directly, giving tests
 * values to compare with.
 */
#include "Testing/TerrainWriter.h"

#include <cstring>

namespace Testing {

namespace {

// Writes bits from the high end of each byte: Put(3, 6) at a byte boundary gives 0xC0. The bit
// count has to match the end of out, because a new byte is added only when it is a multiple of 8.
struct TwBits {
    std::vector<uint8_t>* out;
    uint64_t bits = 0;
    void Put(uint32_t count, uint32_t value) {
        for (uint32_t i = count; i-- > 0;) {
            if (bits % 8 == 0)
                out->push_back(0);
            if ((value >> i) & 1)
                out->back() |= uint8_t(0x80 >> (bits % 8));
            ++bits;
        }
    }
    // Only the count moves; the unused bits of the last byte are already zero.
    void Align() { bits = (bits + 7) / 8 * 8; }
};

void TwPut32(std::vector<uint8_t>* out, uint32_t value) {
    uint8_t b[4];
    memcpy(b, &value, 4);
    out->insert(out->end(), b, b + 4);
}

// The count has 8 bits, so a table holds up to 255 values. Three values of width 4 take 8 + 3 + 12
// = 23 bits, hence 3 bytes. An empty table is a single zero byte with no width.
void TwTable(std::vector<uint8_t>* out, const std::vector<uint8_t>& values, uint32_t width) {
    std::vector<uint8_t> bytes;
    TwBits bits{&bytes};
    bits.Put(8, uint32_t(values.size()));
    if (!values.empty()) {
        bits.Put(3, width);
        for (uint8_t v : values)
            bits.Put(width, v);
    }
    out->insert(out->end(), bytes.begin(), bytes.end());
}

}  // namespace

void WriteTerrainHeightBlock(const std::vector<int16_t>& coefficients, std::vector<uint8_t>* out) {
    // Starts at the current end of out, so blocks can be appended one after another.
    TwBits bits{out, out->size() * 8};
    // With a base of -32768 and 16 bits, any int16 value fits and is stored as value + 32768: -5
    // becomes 32763.
    bits.Put(16, uint16_t(-32768));  // dcBase
    bits.Put(4, 15);                 // 16 dc bits
    bits.Put(16, uint16_t(-32768));  // escBase
    bits.Put(4, 15);                 // 16 escape bits
    bits.Align();
    // Codes: value 0 "0" (1 bit), escape "10", -1 "110", +1 "111"; counts 2 bits wide.
    const uint32_t counts[18] = {1, 1, 2};
    bits.Put(8, 1);
    for (uint32_t c : counts)
        bits.Put(2, c);
    // Listed in the order of the codes above. A symbol is the value plus 512, and 1023 is the
    // escape.
    for (uint32_t symbol : {512u, 1023u, 511u, 513u})
        bits.Put(10, symbol);
    for (uint32_t s = 0; s < 64; ++s) {
        const int16_t* c = coefficients.empty() ? nullptr : &coefficients[s * 16];
        // The first coefficient has no prefix code. A block of zeros takes 16 + 15 = 31 bits, and
        // a whole chunk of them 264 bytes with the tables.
        bits.Put(16, uint32_t((c ? c[0] : 0) + 32768));
        for (uint32_t i = 1; i < 16; ++i) {
            const int32_t v = c ? c[i] : 0;
            if (v == 0)
                bits.Put(1, 0);
            else if (v == -1)
                bits.Put(3, 6);
            else if (v == 1)
                bits.Put(3, 7);
            else {
                // The escape code and the raw value together take 18 bits.
                bits.Put(2, 2);
                bits.Put(16, uint32_t(v + 32768));
            }
        }
    }
    bits.Align();
    out->resize(bits.bits / 8);
}

// Multiplies each block's 4 x 4 coefficients by M on both sides. The first column of M is all
// ones, so the first coefficient shifts the whole block. With 10 first and 2 second, the rest 0,
// each row of vertices reads 8, 8, 12, 12.
std::vector<float> TerrainBlockHeights(const std::vector<int16_t>& coefficients) {
    static const int32_t M[4][4] = {{1, -1, -1, 0}, {1, -1, 1, 0}, {1, 1, 0, -1}, {1, 1, 0, 1}};
    std::vector<float> heights(32 * 32, 0.0f);
    for (uint32_t s = 0; s < 64; ++s) {
        const uint32_t band = s / 8, sub = s % 8;
        for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t i = 0; i < 4; ++i) {
                int64_t sum = 0;
                for (uint32_t r = 0; r < 4; ++r)
                    for (uint32_t k = 0; k < 4; ++k)
                        sum += int64_t(M[j][r]) *
                               (coefficients.empty() ? 0 : coefficients[s * 16 + 4 * r + k]) * M[i][k];
                // Block 10 lies in band 1, column 2, so its first vertex is at 4 * 32 + 8 = 136.
                heights[(4 * band + j) * 32 + 4 * sub + i] = float(sum);
            }
    }
    return heights;
}

std::vector<uint8_t> WriteTerrainStrip(const TerrainStrip& strip) {
    std::vector<uint8_t> out;
    const uint32_t chunks = strip.chunksX * strip.chunksY;
    const uint32_t cells = strip.DimsX() * strip.DimsY();
    TwPut32(&out, 0x87821134);
    TwPut32(&out, 17);
    out.push_back(0);
    // Chunk counts are stored less one, y before x, so neither may be 0.
    out.insert(out.end(), {strip.headerByte0, strip.cellSize, uint8_t(strip.chunksY - 1),
                           uint8_t(strip.chunksX - 1), strip.elevation, uint8_t(strip.shadowColor),
                           uint8_t(strip.shadowColor >> 8), strip.ambient, strip.diffuse});
    out.push_back(1);
    // When coefficients are given, there must be a list for every chunk; an empty list makes that
    // chunk flat.
    for (uint32_t c = 0; c < chunks; ++c)
        WriteTerrainHeightBlock(strip.coefficients.empty() ? std::vector<int16_t>() : strip.coefficients[c],
                                &out);
    out.push_back(2);
    if (strip.tileIds.empty())
        out.insert(out.end(), cells, 0);
    else
        out.insert(out.end(), strip.tileIds.begin(), strip.tileIds.end());
    out.push_back(4);
    TwTable(&out, strip.tileTypes, strip.tileWidth);
    out.push_back(5);
    TwTable(&out, strip.tileSurfaces, strip.tileWidth > 3 ? strip.tileWidth : 3);
    out.push_back(3);
    // Two bits per cell, so four cells share a byte.
    if (strip.cellBits.empty())
        out.insert(out.end(), cells / 4, 0);
    else
        out.insert(out.end(), strip.cellBits.begin(), strip.cellBits.end());
    if (strip.withShadows) {
        out.push_back(7);
        for (uint32_t c = 0; c < chunks; ++c) {
            std::vector<uint8_t> coded;
            if (strip.shadows.empty()) {
                // The default is 272 pairs, so the length written before it is 544.
                for (uint32_t r = 0; r < 272; ++r)
                    coded.insert(coded.end(), {255, 18});
            } else {
                coded = strip.shadows[c];
            }
            TwPut32(&out, uint32_t(coded.size()));
            out.insert(out.end(), coded.begin(), coded.end());
            // Default masks differ between chunks, so mixing up two chunks shows: chunk 0 starts
            // at 0, chunk 1 at 7.
            for (uint32_t m = 0; m < 128; ++m)
                out.push_back(strip.masks.empty() ? uint8_t(c * 7 + m) : strip.masks[c * 128 + m]);
        }
    }
    if (strip.withShiny) {
        out.push_back(3);
        out.push_back(0);
        for (float f : strip.shiny) {
            uint8_t b[4];
            memcpy(b, &f, 4);
            out.insert(out.end(), b, b + 4);
        }
    }
    // Clearing withEnd gives a strip that stops without its closing tag.
    if (strip.withEnd)
        out.push_back(255);
    return out;
}

}  // namespace Testing
