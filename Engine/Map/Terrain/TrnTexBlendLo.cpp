// Low-quality chunk textures. Sub-tiles are stored block-contiguous, so a cell's layers combine
// block by block; fully opaque or empty layers short-cut to copies of a colour half, and only
// partly covered blocks are decoded, blended in 5:6:5 units and encoded again.
#include "Engine/Map/Terrain/TrnTexBlendLo.h"

#include "Base/Os/Assert.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnTable.h"
#include "Engine/Map/Terrain/TrnTask.h"
#include "Engine/Map/Terrain/TrnTex.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Sub-tiles are numbered by corner mask, so a variation has to name the mask whose s_maskQuads row
// is that one quadrant, unturned: 12 holds quadrant 0, 2 holds 1, 5 holds 2 and 8 holds 3.
constexpr uint8_t s_baseSubTile[4] = {12, 2, 5, 8};
// Rows of cells composed per call at each level. A cell has 64, 16, 4 or 1 blocks, so a step
// handles 2048 blocks at levels 0 to 2 and 1024 at level 3, which keeps the fixed charge per step
// in proportion.
constexpr uint32_t ROWS_PER_STEP[TILE_LEVELS] = {1, 4, 16, 32};

uint32_t R5(uint16_t c) {
    return c >> 11;
}
uint32_t G6(uint16_t c) {
    return (c >> 5) & 63;
}
uint32_t B5(uint16_t c) {
    return c & 31;
}
// Nothing is masked here: red and blue must be at most 31 and green at most 63, or a channel
// spills into its neighbour.
uint16_t Pack(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t(r << 11 | g << 5 | b);
}

// 16 alphas 0..15 of a DXT3 block.
void Alphas(const uint8_t* block, uint8_t out[16]) {
    for (uint32_t i = 0; i < 16; ++i)
        out[i] = (block[i / 2] >> (4 * (i & 1))) & 15;
}

// Two 4-bit alphas share a byte, so the value is doubled up (15 becomes 0xFF) and eight byte
// compares cover all 16 texels.
bool AllAlpha(const uint8_t* block, uint8_t value) {
    const uint8_t byte = uint8_t(value | value << 4);
    for (uint32_t i = 0; i < 8; ++i)
        if (block[i] != byte)
            return false;
    return true;
}

const TrnTexTile* Tile(const TrnTexState& tex, uint8_t id) {
    // A tile id beyond the tile list is drawn with the first tile.
    return tex.tiles.Count() ? tex.tiles[id < tex.tiles.Count() ? id : 0] : nullptr;
}

// One cell at level L into its level of the buffer (row: blocks per row).
void ComposeCell(CTerrain* terrain, uint32_t cx, uint32_t cy, uint32_t L, uint8_t* dest, uint32_t row) {
    TrnTexState& tex = terrain->tex;
    const TrnMap& map = terrain->mapMgr;
    // The chunk is taken from the corner code cache, so TrnTexComputeCornerCodes must have run for
    // the chunk being composed.
    const uint32_t chunkX = uint32_t(tex.cornerChunkX), chunkY = uint32_t(tex.cornerChunkY);
    const uint32_t x = 32 * chunkX + cx, y = 32 * chunkY + cy;
    uint8_t ids[4], types[4];
    TrnTexCellCorners(map, x, y, ids, types);
    const TrnTexCellLayers walk =
        TrnTexCellWalk(&tex, ids, types, tex.cornerCodes[cy * 32 + cx], TrnTexCellVariation(map, x, y));
    // Blocks along one side of a cell: 8, 4, 2 or 1 for levels 0 to 3.
    const uint32_t l = 8 >> L;
    const uint8_t* sources[3] = {};
    // Base plus the first two groups: a cell of more distinct corner types keeps its lowest three.
    const uint32_t layers = 1 + std::min(walk.groups, 2u);
    for (uint32_t k = 0; k < layers; ++k) {
        const uint8_t id = k ? walk.tile[k - 1] : walk.baseTile;
        // A group's mask is directly its sub-tile number, because TrnTexWriteLowRes has already
        // combined the one or two quadrants of that mask. A group thus costs one layer here, where
        // the atlas path may need two.
        const uint32_t subTile = k ? walk.mask[k - 1] : s_baseSubTile[walk.variation];
        const TrnTexTile* tile = Tile(tex, id);
        if (tile && tile->loImage)
            sources[k] = tile->loImage[L] + size_t(subTile) * l * l * 16;
    }
    for (uint32_t by = 0; by < l; ++by)
        for (uint32_t bx = 0; bx < l; ++bx) {
            const uint8_t* blocks[3];
            for (uint32_t k = 0; k < 3; ++k)
                blocks[k] = sources[k] ? sources[k] + (by * l + bx) * 16 : nullptr;
            // Unlike the sub-tiles, the target is in plain row order. At level 0 a row has 256
            // blocks, so block (5, 2) of cell (3, 1) is number (8 + 2) * 256 + 24 + 5 = 2589.
            TrnTexComposeBlock(blocks, dest + ((size_t(cy) * l + by) * row + cx * l + bx) * 8);
        }
}

}  // namespace

// The codes are cached for one chunk at a time, keyed by its position alone. Whoever changes tile
// ids or types of that chunk must also invalidate cornerChunkX or cornerChunkY, or the old codes
// stay in use.
void TrnTexComputeCornerCodes(CTerrain* terrain, uint32_t chunkX, uint32_t chunkY) {
    TrnTexState& tex = terrain->tex;
    if (tex.cornerChunkX == int32_t(chunkX) && tex.cornerChunkY == int32_t(chunkY))
        return;
    const TrnMap& map = terrain->mapMgr;
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t c = 0; c < 32; ++c) {
            uint8_t ids[4], types[4];
            TrnTexCellCorners(map, 32 * chunkX + c, 32 * chunkY + r, ids, types);
            tex.cornerCodes[r * 32 + c] = TrnTexCornerCode(types[0], types[1], types[2], types[3]);
        }
    tex.cornerChunkX = int32_t(chunkX);
    tex.cornerChunkY = int32_t(chunkY);
}

void TrnTexDecodeColors(const uint8_t block[8], uint16_t texels[16]) {
    uint16_t c0, c1;
    std::memcpy(&c0, block, 2);
    std::memcpy(&c1, block + 2, 2);
    // Two thirds of a plus one third of b, rounded to nearest: 31 and 0 give 21, and the other way
    // round 10.
    const auto mix = [](uint32_t a, uint32_t b) { return (2 * a + b + 1) / 3; };
    const uint16_t palette[4] = {c0, c1, Pack(mix(R5(c0), R5(c1)), mix(G6(c0), G6(c1)), mix(B5(c0), B5(c1))),
                                 Pack(mix(R5(c1), R5(c0)), mix(G6(c1), G6(c0)), mix(B5(c1), B5(c0)))};
    for (uint32_t i = 0; i < 16; ++i)
        texels[i] = palette[(block[4 + i / 4] >> (2 * (i % 4))) & 3];
}

void TrnTexEncodeDxt1(const uint16_t texels[16], uint8_t out[8]) {
    uint32_t key[16];
    // A brightness-like weight that orders the texels along one line; green counts most. The
    // largest key is 3 * 31 + 5 * 63 + 31 = 439.
    for (uint32_t i = 0; i < 16; ++i)
        key[i] = 3 * R5(texels[i]) + 5 * G6(texels[i]) + B5(texels[i]);
    // Endpoints in column-major numbering: the lowest key (first number on ties) and the highest
    // (last number on ties).
    uint32_t lo = 0, hi = 0;
    bool first = true;
    for (uint32_t column = 0; column < 4; ++column)
        for (uint32_t rowIndex = 0; rowIndex < 4; ++rowIndex) {
            const uint32_t i = rowIndex * 4 + column;
            if (first || key[i] < key[lo])
                lo = i;
            if (first || key[i] >= key[hi])
                hi = i;
            first = false;
        }
    const uint32_t range = key[hi] - key[lo];
    const uint16_t e0 = texels[lo], e1 = texels[hi];
    // A DXT1 block has its four-colour palette only when colour 0 is numerically greater than
    // colour 1, and key order need not agree with numeric order. The endpoints are therefore
    // swapped where needed, and the index map with them. Equal endpoints mean range 0, where every
    // texel gets index 0, valid in either mode.
    const bool firstIsColor0 = e0 >= e1;
    const uint16_t c0 = firstIsColor0 ? e0 : e1, c1 = firstIsColor0 ? e1 : e0;
    static const uint8_t direct[4] = {0, 2, 3, 1}, reversed[4] = {1, 3, 2, 0};
    const uint8_t* map = firstIsColor0 ? direct : reversed;
    std::memcpy(out, &c0, 2);
    std::memcpy(out + 2, &c1, 2);
    uint32_t r = 0, h = 0;
    // Up to a range of 6 all texels take the lowest endpoint, which also avoids dividing by zero.
    if (range > 6) {
        // Fixed-point thirds: r is 3 * 65536 / range and h about half a step for rounding. With
        // range 12, r is 16384 and h is 2, so key distances 0, 2, 6 and 10 are the first to reach
        // steps 0, 1, 2 and 3.
        r = 196608 / range;
        h = 32768 / r;
    }
    for (uint32_t row = 0; row < 4; ++row) {
        uint8_t bits = 0;
        for (uint32_t column = 0; column < 4; ++column) {
            const uint32_t i = row * 4 + column;
            const uint32_t t = range > 6 ? ((key[i] - key[lo] + h) * r) >> 16 : 0;
            bits |= uint8_t(map[std::min(t, 3u)] << (2 * column));
        }
        out[4 + row] = bits;
    }
}

void TrnTexComposeBlock(const uint8_t* const layers[3], uint8_t out[8]) {
    static const uint8_t zero[16] = {};
    const uint8_t* b[3] = {layers[0] ? layers[0] : zero, layers[1] ? layers[1] : zero,
                           layers[2] ? layers[2] : zero};
    // Empty layers fall away from the top.
    uint32_t top = 2;
    while (top > 0 && AllAlpha(b[top], 0))
        --top;
    // The base counts as opaque whatever its alpha says, and an opaque top layer hides all below
    // it. Either way the colour half is copied unchanged, with no loss from encoding again.
    if (top == 0 || AllAlpha(b[top], 15)) {
        std::memcpy(out, b[top] + 8, 8);
        return;
    }
    // An opaque middle layer hides the base, so blending starts from it.
    const uint32_t lowest = (top == 2 && AllAlpha(b[1], 15)) ? 1 : 0;
    uint16_t texels[16];
    TrnTexDecodeColors(b[lowest] + 8, texels);
    for (uint32_t k = lowest + 1; k <= top; ++k) {
        if (AllAlpha(b[k], 0))
            continue;
        uint8_t alpha[16];
        uint16_t layer[16];
        Alphas(b[k], alpha);
        TrnTexDecodeColors(b[k] + 8, layer);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t a = alpha[i] * 17u;
            // Multiplying by 258 and shifting by 16 stands in for the division by 255. At full
            // alpha 31 comes back as 31 and 63 as 63, where a factor of 257 would truncate them to
            // 30 and 62.
            const auto blend = [a](uint32_t top, uint32_t under) {
                return ((a * top + (255 - a) * under) * 258) >> 16;
            };
            texels[i] = Pack(blend(R5(layer[i]), R5(texels[i])), blend(G6(layer[i]), G6(texels[i])),
                             blend(B5(layer[i]), B5(texels[i])));
        }
    }
    TrnTexEncodeDxt1(texels, out);
}

int TrnTexBlendLoPhase(CTerrain* terrain, TrnTask* task, TrnChunk* chunk, int32_t* allowance) {
    TrnTexState& tex = terrain->tex;
    const uint32_t chunkLevel = uint32_t(std::clamp(chunk->texLevelApplied, 0, 3));
    // step[1] is the resume point: the level within the buffer in the high half, the next cell row
    // in the low half. Tile level L adds the chunk's own level, so a chunk at level 1 starts at
    // 512 x 512 texels with L = 1 and ends at L = 3.
    const uint32_t offset = task->step[1] >> 16, startRow = task->step[1] & 0xFFFF;
    const uint32_t L = chunkLevel + offset;
    TRN_ASSERT(L < TILE_LEVELS, "level < TILE_LEVELS");
    // Checked before any state changes, so a waiting task can simply be called again.
    if (*allowance < 1000)
        return LO_WAIT;
    *allowance -= 1000;
    // Repeated on every step, since another chunk may have taken over the cache in between.
    TrnTexComputeCornerCodes(terrain, task->x, task->y);
    const uint32_t seed = task->x << 16 ^ task->y;
    if (task->step[1] == 0) {
        tex.random.Seed(seed);
        // The terrain has one such buffer, so the previous chunk's must be gone before a new chunk
        // starts. It then lives across steps and is still needed by TrnTexBlendLoMips.
        TRN_ASSERT(!tex.m_loResBuffer, "!m_loResBuffer");
        const uint32_t size = 1024u >> chunkLevel;
        tex.m_loResBuffer = GrImageAlloc(GR_FORMAT_DXT1, Coord2u{size, size},
                                         GrImageCalcLevels(Coord2u{size, size}), nullptr);
    }
    const uint32_t l = 8 >> L, row = 32 * l;
    const uint32_t end = std::min(32u, startRow + ROWS_PER_STEP[L]);
    for (uint32_t cy = startRow; cy < end; ++cy)
        for (uint32_t cx = 0; cx < 32; ++cx)
            ComposeCell(terrain, cx, cy, L, tex.m_loResBuffer[offset], row);
    if (end < 32) {
        // The generator is not seeded again here: the next step goes on with the draws where this
        // one stopped.
        task->step[1] = end | offset << 16;
        return LO_STEPPED;
    }
    // Every level draws the same variations.
    tex.random.Seed(seed);
    // Tile level 3 is the 128 x 128 image, the last one composed from tiles; phase 4 derives the
    // smaller ones from it.
    if (L == 3) {
        task->step[1] = 0;
        task->step[0] = 4;
        return LO_DONE;
    }
    task->step[1] = (offset + 1) << 16;
    return LO_STEPPED;
}

// levels[first] must be 128 x 128, and levelCount at most first + 8, which ends at 1 x 1; one more
// level would halve the size to 0 and divide by it.
void TrnTexDownsampleDxt1(uint8_t** levels, uint32_t first, uint32_t levelCount) {
    uint32_t size = 128;
    std::vector<uint16_t> source(128 * 128), dest;
    // The 128 x 128 level decoded once; every smaller level from the texels of the one above.
    for (uint32_t by = 0; by < 32; ++by)
        for (uint32_t bx = 0; bx < 32; ++bx) {
            uint16_t texels[16];
            TrnTexDecodeColors(levels[first] + (by * 32 + bx) * 8, texels);
            for (uint32_t i = 0; i < 16; ++i)
                source[(by * 4 + i / 4) * 128 + bx * 4 + i % 4] = texels[i];
        }
    for (uint32_t level = first + 1; level < levelCount; ++level) {
        const uint32_t half = size / 2;
        dest.assign(size_t(half) * half, 0);
        for (uint32_t y = 0; y < half; ++y)
            for (uint32_t x = 0; x < half; ++x) {
                uint32_t r = 0, g = 0, b = 0;
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint16_t t = source[(2 * y + k / 2) * size + 2 * x + k % 2];
                    r += R5(t);
                    g += G6(t);
                    b += B5(t);
                }
                // The four-texel sums are truncated, not rounded; at most 4 * 31 >> 2 = 31, so the
                // channels still fit.
                dest[y * half + x] = Pack(r >> 2, g >> 2, b >> 2);
            }
        // Levels under 4 x 4 texels fill their one block by repeating the texels they have.
        const uint32_t blocks = half < 4 ? 1 : half / 4;
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx) {
                uint16_t texels[16];
                for (uint32_t i = 0; i < 16; ++i)
                    texels[i] = dest[((by * 4 + i / 4) % half) * half + (bx * 4 + i % 4) % half];
                TrnTexEncodeDxt1(texels, levels[level] + (by * blocks + bx) * 8);
            }
        // The next level averages these texels rather than the encoded blocks, so encoding errors
        // do not add up from level to level.
        source.swap(dest);
        size = half;
    }
}

int TrnTexBlendLoMips(CTerrain* terrain, TrnTask* task, TrnChunk* chunk, int32_t* allowance) {
    if (*allowance < 265)
        return LO_WAIT;
    *allowance -= 265;
    TrnTexState& tex = terrain->tex;
    const uint32_t chunkLevel = uint32_t(std::clamp(chunk->texLevelApplied, 0, 3));
    const uint32_t size = 1024u >> chunkLevel;
    // Index 3 - chunkLevel is the 128 x 128 level, for example 2 in a 512 x 512 chain. Without a
    // buffer nothing is computed, but the phase still advances.
    if (tex.m_loResBuffer)
        TrnTexDownsampleDxt1(tex.m_loResBuffer, 3 - chunkLevel, GrImageCalcLevels(Coord2u{size, size}));
    task->step[0] = 5;
    return LO_DONE;
}
