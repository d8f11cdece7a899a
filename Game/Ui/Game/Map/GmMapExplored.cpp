/*
 * Turns the bit grid of explored blocks into what the world picture draws with it. Everything
 * rests on the bounds-checked bit test: a block's 3 x 3 neighbourhood becomes a nine-bit mask, the
 * mask becomes four corner values, and these feed either the fading quads of a chunk or the 4-bit
 * alpha of a satellite block. The satellite update walks the tiles touched by a rectangle and
 * hands each one's patch to the sink. No explored state is kept here; callers pass in a view of
 * the grid.
 */
#include "Game/Ui/Game/Map/GmMapExplored.h"

#include "Base/Rtl/Log.h"
#include "Game/Char/CharCli.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

bool GmMapExplored::Test(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= dimsX || y >= dimsY)
        return false;
    // The product is taken in 64 bits so that a large grid cannot wrap. With dimsX 40, block (5,
    // 2) is bit 85, which is bit 21 of word 2.
    const uint64_t bit = uint64_t(x) + uint64_t(y) * dimsX;
    const uint64_t word = bit >> 5;
    // The count is checked before the read, so a view with no words is never dereferenced.
    return word < wordCount && (words[word] >> (bit & 31)) & 1;
}

// The view borrows the client's array, so take a fresh one for each use instead of keeping it
// across a change of the bits.
GmMapExplored GmMapExploredCurrent() {
    const CharMapDims dims = CharCliGetMapDims();
    const TArray<uint32_t>& bits = CharCliGetMapBits();
    return {dims.x, dims.y, bits.Ptr(), bits.Count()};
}

bool GmMapIsBlockExplored(const Vec2& pixel) {
    return GmMapIsBlockExplored(GmMapExploredCurrent(), pixel);
}

bool GmMapIsBlockExplored(const GmMapExplored& explored, const Vec2& pixel) {
    if (!explored.dimsX)
        return true;
    // Rounds down rather than toward zero: pixel -1 lands in block -1 and is refused, where a
    // plain cast would put it in block 0. Pixel 95 is in block 2.
    const double bx = std::floor(double(pixel.x) / GM_MAP_EXPLORED_BLOCK);
    const double by = std::floor(double(pixel.y) / GM_MAP_EXPLORED_BLOCK);
    // NaN and infinite points fail these tests too.
    if (!(bx >= 0 && by >= 0 && bx < explored.dimsX && by < explored.dimsY))
        return false;
    return explored.Test(int64_t(bx), int64_t(by));
}

// Neighbours beyond the grid's edge leave their bits clear, so the picture fades out there. An
// explored block with no explored neighbour gives mask 16.
uint32_t GmMapExploredNeighbours(const GmMapExplored& explored, int64_t x, int64_t y) {
    uint32_t mask = 0;
    for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dx = -1; dx <= 1; ++dx)
            if (explored.Test(x + dx, y + dy))
                mask |= 1u << ((dy + 1) * 3 + (dx + 1));
    return mask;
}

// Each corner is the mean of the four blocks meeting there. Adjacent blocks therefore compute the
// same value for a shared corner and the fade has no seams. Mask 16 gives 0.25 at all four
// corners.
void GmMapExploredCorners(uint32_t m, float corners[4]) {
    const auto b = [m](uint32_t i) { return float((m >> i) & 1); };
    corners[0] = (b(0) + b(1) + b(3) + b(4)) / 4;
    corners[1] = (b(1) + b(2) + b(4) + b(5)) / 4;
    corners[2] = (b(3) + b(4) + b(6) + b(7)) / 4;
    corners[3] = (b(4) + b(5) + b(7) + b(8)) / 4;
}

void GmMapChunkGeoset(const GmMapExplored& explored, uint32_t chunkX, uint32_t chunkY,
                      TArray<GmMapChunkVertex>* vertices, TArray<uint16_t>* indices) {
    vertices->Clear();
    indices->Clear();
    vertices->ReserveAdd(GM_MAP_CHUNK_VERTICES);
    indices->ReserveAdd(GM_MAP_CHUNK_INDICES);
    // 512 / 16 = 32 pixels, the side of one explored block, so each cell shows exactly one bit of
    // the grid.
    const float step = float(GM_MAP_CHUNK_SIZE) / GM_MAP_CHUNK_CELLS;
    const float x0 = float(chunkX) * GM_MAP_CHUNK_SIZE;
    const float y0 = float(chunkY) * GM_MAP_CHUNK_SIZE;
    for (uint32_t j = 0; j < GM_MAP_CHUNK_CELLS; ++j) {
        for (uint32_t i = 0; i < GM_MAP_CHUNK_CELLS; ++i) {
            float c[4];
            GmMapExploredCorners(GmMapExploredNeighbours(explored, int64_t(chunkX) * GM_MAP_CHUNK_CELLS + i,
                                                         int64_t(chunkY) * GM_MAP_CHUNK_CELLS + j),
                                 c);
            const float left = x0 + i * step, right = left + step;
            const float top = y0 + j * step, bottom = top + step;
            const float u0 = float(i) / GM_MAP_CHUNK_CELLS, u1 = float(i + 1) / GM_MAP_CHUNK_CELLS;
            const float v0 = float(j) / GM_MAP_CHUNK_CELLS, v1 = float(j + 1) / GM_MAP_CHUNK_CELLS;
            // The cell's first vertex. A chunk has 1024 vertices, well within 16-bit indices.
            const uint16_t k = (uint16_t)vertices->Count();
            vertices->Add({left, -top, 0, u0, v0, c[0], c[0]});
            vertices->Add({right, -top, 0, u1, v0, c[1], c[1]});
            vertices->Add({left, -bottom, 0, u0, v1, c[2], c[2]});
            vertices->Add({right, -bottom, 0, u1, v1, c[3], c[3]});
            // Two triangles sharing the diagonal from the upper-left to the lower-right corner.
            const uint16_t quad[6] = {k, uint16_t(k + 3), uint16_t(k + 2),
                                      k, uint16_t(k + 1), uint16_t(k + 3)};
            indices->Append(quad, 6);
        }
    }
}

void GmMapSatelliteAlphaBlock(uint32_t neighbours, uint8_t alpha[8]) {
    memset(alpha, 0, 8);
    if (!neighbours)
        return;
    float c[4];
    GmMapExploredCorners(neighbours, c);
    // The weights stop at 0.75 because the full corner value belongs to the first texel of the
    // next block, which carries the ramp on.
    static const float w[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    for (uint32_t j = 0; j < 4; ++j) {
        const float left = c[0] + w[j] * (c[2] - c[0]);
        const float right = c[1] + w[j] * (c[3] - c[1]);
        uint32_t row = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            // Scales to the 4-bit range, rounding down: a corner value of 0.25 gives 3.75, stored
            // as 3.
            const uint32_t a = (uint32_t)std::floor(15.0f * (left + w[i] * (right - left)));
            row |= std::min(a, 15u) << (4 * i);
        }
        // Low byte first, with the leftmost texel in the lowest four bits, as DXT3 lays out its
        // alpha.
        alpha[2 * j] = uint8_t(row);
        alpha[2 * j + 1] = uint8_t(row >> 8);
    }
}

bool GmMapSatelliteUpdateAlpha(const GmMapExplored& explored, uint32_t tilesX, uint32_t tilesY,
                               uint32_t tileSize, const uint32_t rect[4], const GmMapSatelliteSink& sink) {
    const uint64_t worldWidth = uint64_t(tilesX) * tileSize;
    // One explored block must match one 4-texel block: a picture 2048 texels wide needs a grid 512
    // blocks wide.
    if (worldWidth != uint64_t(explored.dimsX) * DXT_BLOCK_SIZE) {
        static bool s_logged = false;
        if (!s_logged) {
            s_logged = true;
            LogMsg(1, "Satellite alpha skipped: picture %llu texels wide, explored map %u blocks",
                   (unsigned long long)worldWidth, explored.dimsX);
        }
        return false;
    }
    // A power of two of at least 4 keeps tile edges on block boundaries and lets a patch grow to a
    // whole tile.
    if (tileSize < DXT_BLOCK_SIZE || !std::has_single_bit(tileSize))
        return false;
    // An inverted rectangle is refused and an empty one changes nothing: neither may reach the
    // patch sizes below, which take right minus left as a width.
    if (rect[2] < rect[0] || rect[3] < rect[1]) {
        LogMsg(1, "Satellite alpha: rectangle %u,%u %u,%u refused, inverted", rect[0], rect[1], rect[2],
               rect[3]);
        return false;
    }
    if (rect[2] == rect[0] || rect[3] == rect[1])
        return true;
    // The start moves down to a block boundary, since only whole blocks can be replaced: 6 becomes
    // 4.
    const uint64_t x0 = rect[0] & ~uint64_t(DXT_BLOCK_SIZE - 1);
    const uint64_t y0 = rect[1] & ~uint64_t(DXT_BLOCK_SIZE - 1);
    const uint64_t x1 = rect[2], y1 = rect[3];
    std::vector<uint8_t> blocks;
    for (uint32_t ty = 0; ty < tilesY; ++ty) {
        for (uint32_t tx = 0; tx < tilesX; ++tx) {
            const uint64_t tileX0 = uint64_t(tx) * tileSize, tileY0 = uint64_t(ty) * tileSize;
            const uint64_t tileX1 = tileX0 + tileSize, tileY1 = tileY0 + tileSize;
            if (x1 <= tileX0 || x0 >= tileX1 || y1 <= tileY0 || y0 >= tileY1)
                continue;
            uint64_t sx = std::max(tileX0, x0), sy = std::max(tileY0, y0);
            // Rounds an extent up to a power of two between one block and a whole tile: 20 becomes
            // 32.
            const auto fit = [tileSize](uint64_t extent) {
                uint64_t size = std::bit_ceil(std::max<uint64_t>(extent, 1));
                return std::max<uint64_t>(std::min<uint64_t>(size, tileSize), DXT_BLOCK_SIZE);
            };
            const uint64_t w = fit(std::min(x1, tileX1) - sx);
            const uint64_t h = fit(std::min(y1, tileY1) - sy);
            // Growth may pass the tile's far edge, so the patch slides back and still covers the
            // request. With 256-texel tiles, a start of 200 and extent of 56 give width 64 and
            // move the start to 192.
            if (sx + w > tileX1)
                sx = tileX1 - w;
            if (sy + h > tileY1)
                sy = tileY1 - h;
            const uint64_t bw = w / DXT_BLOCK_SIZE, bh = h / DXT_BLOCK_SIZE;
            // Zeroing all 16 bytes clears the colour halves; only the first 8 of each block are
            // filled below.
            blocks.assign(size_t(bw * bh * 16), 0);
            for (uint64_t by = 0; by < bh; ++by)
                for (uint64_t bx = 0; bx < bw; ++bx)
                    GmMapSatelliteAlphaBlock(
                        GmMapExploredNeighbours(explored, int64_t(sx / 4 + bx), int64_t(sy / 4 + by)),
                        &blocks[size_t((by * bw + bx) * 16)]);
            // The buffer is reused for the next tile, so the sink must use or copy the blocks
            // before it returns.
            sink({tx, ty, uint32_t(sx - tileX0), uint32_t(sy - tileY0), uint32_t(w), uint32_t(h),
                  blocks.data()});
        }
    }
    return true;
}
