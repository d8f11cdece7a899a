/*
 * Turns a chunk's part of the terrain height grid into vertex data and height summaries. Both
 * vertex fills read the shared grid at the chunk's sample coordinates and take normals from the
 * same sampling, so a sample on the border of two chunks gets the same height and normal from
 * either. The reduced form holds one vertex per sample, while the full form repeats the corners
 * for each cell. The peak pass works from the 2 x 2 cell boxes up to the root.
 */
#include "Engine/Map/Terrain/TrnChunkGeo.h"

#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnTable.h"

#include <cstring>
#include <limits>

// Away from the borders each difference spans two cells but is divided by one cell's width, giving
// twice the slope, which is why z is -2 and not -1. The y difference is taken the other way round
// because world y falls as the row number grows.
Vec3 TrnSampleNormal(const CTerrain* terrain, uint32_t x, uint32_t y) {
    const TrnBlockGrid<float>& h = terrain->mapMgr.heightGrid;
    const uint32_t xl = x ? x - 1 : x, xr = x < terrain->dims.x ? x + 1 : x;
    const uint32_t yu = y ? y - 1 : y, yd = y < terrain->dims.y ? y + 1 : y;
    return Vec3{(h.Cell(xr, y) - h.Cell(xl, y)) / XY_DIST, (h.Cell(x, yu) - h.Cell(x, yd)) / XY_DIST, -2.0f};
}

void TrnFillReducedVertices(const CTerrain* terrain, const TrnChunk* chunk, TrnReducedVertex* out) {
    const uint32_t gx = chunk->coordX * CHUNK_SIZE, gy = chunk->coordY * CHUNK_SIZE;
    for (uint32_t r = 0; r < CHUNK_VERTS; ++r) {
        for (uint32_t c = 0; c < CHUNK_VERTS; ++c) {
            const Vec3 n = TrnSampleNormal(terrain, gx + c, gy + r);
            out[s_vertexSlot[r * CHUNK_VERTS + c]] =
                TrnReducedVertex{chunk->originX + XY_DIST * float(c),
                                 chunk->originY - XY_DIST * float(r),
                                 terrain->mapMgr.heightGrid.Cell(gx + c, gy + r),
                                 n.x,
                                 n.y,
                                 n.z,
                                 s_chunkTexCoords[c],
                                 s_chunkTexCoords[r]};
        }
    }
}

void TrnFillFullVertices(const CTerrain* terrain, const TrnChunk* chunk, TrnFullVertex* out) {
    const uint32_t gx = chunk->coordX * CHUNK_SIZE, gy = chunk->coordY * CHUNK_SIZE;
    // Worked out once per sample, since an inner sample is a corner of four cells and would
    // otherwise be computed four times.
    Vec3 normals[CHUNK_VERTS * CHUNK_VERTS];
    for (uint32_t r = 0; r < CHUNK_VERTS; ++r)
        for (uint32_t c = 0; c < CHUNK_VERTS; ++c)
            normals[r * CHUNK_VERTS + c] = TrnSampleNormal(terrain, gx + c, gy + r);
    // Every field of every vertex is written once below (the layers as nothing): the buffer is
    // fresh, and a clearing pass first would touch all of it twice.
    for (uint32_t k = 0; k < 1024; ++k) {
        const uint32_t r0 = k / 32, c0 = k % 32;
        for (uint32_t i = 0; i < 4; ++i) {
            // Bit 0 of i steps right and bit 1 steps down. Cell 33 starts at row 1, column 1, so
            // its corner i = 2 is vertex 134, at row 2, column 1.
            const uint32_t c = c0 + (i & 1), r = r0 + (i >> 1);
            TrnFullVertex& v = out[4 * k + i];
            const Vec3& n = normals[r * CHUNK_VERTS + c];
            v.x = chunk->originX + XY_DIST * float(c);
            v.y = chunk->originY - XY_DIST * float(r);
            v.z = terrain->mapMgr.heightGrid.Cell(gx + c, gy + r);
            v.nx = n.x;
            v.ny = n.y;
            v.nz = n.z;
            memset(v.layers, 0, sizeof(v.layers));
            v.u = float(c) / 32.0f;
            v.v = float(r) / 32.0f;
        }
    }
}

void TrnChunkComputePeaks(const CTerrain* terrain, TrnChunk* chunk) {
    const TrnBlockGrid<float>& h = terrain->mapMgr.heightGrid;
    const uint32_t gx = chunk->coordX * CHUNK_SIZE, gy = chunk->coordY * CHUNK_SIZE;
    uint16_t* peaks = reinterpret_cast<uint16_t*>(chunk->m_peakField);
    float hMax = -std::numeric_limits<float>::infinity(), hMin = std::numeric_limits<float>::infinity();
    auto height = [&](uint16_t v) { return h.Cell(gx + s_vertexOrder[v].x, gy + s_vertexOrder[v].y); };
    // Boxes 85 to 340 are two cells wide, so each reads 3 x 3 samples. Neighbouring boxes share
    // their edge samples; reading these again does not alter the height range.
    for (uint32_t b = 85; b < TRN_SPLIT_BOXES; ++b) {
        const TrnBoxInfo& info = s_boxInfo[b];
        uint16_t best = 0;
        float bestZ = std::numeric_limits<float>::infinity();
        bool any = false;
        for (uint32_t j = 0; j <= 2; ++j) {
            for (uint32_t i = 0; i <= 2; ++i) {
                const uint32_t x = info.x + i, y = info.y + j;
                const float z = h.Cell(gx + x, gy + y);
                hMax = z > hMax ? z : hMax;
                hMin = z < hMin ? z : hMin;
                // The first sample is taken whatever its height, so best names a vertex of this
                // box even if no comparison succeeds.
                if (!any || z < bestZ) {
                    best = uint16_t(s_vertexSlot[y * CHUNK_VERTS + x]);
                    bestZ = z;
                    any = true;
                }
            }
        }
        peaks[b] = best;
    }
    // Counting down means the children's entries are ready before their parent's: box 84 reads 337
    // to 340, filled above. Only the four chosen vertices are compared, not all the samples again.
    for (uint32_t b = 85; b-- > 0;) {
        uint16_t best = peaks[4 * b + 1];
        for (uint32_t k = 2; k <= 4; ++k)
            if (height(peaks[4 * b + k]) < height(best))
                best = peaks[4 * b + k];
        peaks[b] = best;
    }
    chunk->heightMax = hMax;
    chunk->heightMin = hMin;
}
