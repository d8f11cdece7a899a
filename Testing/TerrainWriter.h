// Writes terrain chunks in the stripped map stage from chosen values: heights as transform
// coefficients per 4 x 4 sub-block (coded with a small Huffman table and escapes), tile ids, the
// bit-packed tile tables, the 2-bit map, shadow records and the optional shiny parameters.
#pragma once

#include <cstdint>
#include <vector>

namespace Testing {

struct TerrainStrip {
    uint32_t chunksX = 1, chunksY = 1;
    uint8_t headerByte0 = 0x85;  // view range 5 chunks, bit 7 set
    uint8_t cellSize = 96;
    uint8_t elevation = 114;  // about 0.705 radians
    uint16_t shadowColor = 0x1234;
    uint8_t ambient = 100, diffuse = 150;
    // Per chunk (row-major), 64 sub-blocks of 16 coefficients; empty gives all-zero heights.
    std::vector<std::vector<int16_t>> coefficients;
    std::vector<uint8_t> tileIds;  // block order; empty gives zeros
    uint32_t tileWidth = 2;
    std::vector<uint8_t> tileTypes{1, 2, 3};
    std::vector<uint8_t> tileSurfaces{4, 5, 6};
    std::vector<uint8_t> cellBits;  // block order; empty gives zeros
    bool withShadows = true;
    std::vector<std::vector<uint8_t>> shadows;  // coded images per chunk; empty gives 255, 18 rows
    std::vector<uint8_t> masks;                 // 128 per chunk; empty gives a pattern
    bool withShiny = false;
    float shiny[4] = {1.5f, 2.5f, 3.5f, 4.5f};  // normal scale, height, scale, strength
    bool withEnd = true;

    uint32_t DimsX() const { return chunksX * 32; }
    uint32_t DimsY() const { return chunksY * 32; }
};

std::vector<uint8_t> WriteTerrainStrip(const TerrainStrip& strip);
// One coded height block with the given 64 x 16 coefficients.
void WriteTerrainHeightBlock(const std::vector<int16_t>& coefficients, std::vector<uint8_t>* out);
// The heights the coefficients give, a 32 x 32 block row by row (the inverse transform written
// as the matrix product M C M^T).
std::vector<float> TerrainBlockHeights(const std::vector<int16_t>& coefficients);

}  // namespace Testing
