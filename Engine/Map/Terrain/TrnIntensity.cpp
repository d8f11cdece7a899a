#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnCodec.h"

#include <cstring>

namespace TrnIntensityDetail {

// Scales a triangle normal to unit length with the table inverse square root.
[[gnu::always_inline]] inline void Unit(float* x, float* y, float z, float* outZ) {
    float inv = *x * *x + *y * *y + z * z;
    MathFastInvSqrt(&inv);
    *x *= inv;
    *y *= inv;
    *outZ = z * inv;
}

}  // namespace TrnIntensityDetail

uint32_t TrnRoundByte(float value) {
    // Halves away from zero, as MathRoundToUnsigned, without a library call: the fraction of a
    // value below 2^23 is exact.
    const uint32_t whole = uint32_t(value);
    return whole + (value - float(whole) >= 0.5f ? 1u : 0u);
}

uint8_t TrnVertexIntensity(float up, float left, float centre, float right, float down,
                           const float lightDir[3]) {
    ASSERT(lightDir[1] == 0);
    using TrnIntensityDetail::Unit;
    // The four triangles' normals (third - second) x (first - second) around the centre, for
    // (U, C, L), (U, R, C), (L, C, D) and (C, R, D) with U, L, C, R, D at (0, -96), (-96, 0),
    // (0, 0), (96, 0), (0, 96): the terms with a zero factor are left out (they only change the
    // sign of a zero, which no result shows), and every z is 96 x 96.
    constexpr float D = XY_DIST, Z = XY_DIST * XY_DIST;
    const float lc = left - centre, uc = up - centre, cr = centre - right, ur = up - right,
                dc = down - centre, dr = down - right;
    float x0 = lc * D, y0 = D * uc, z0;
    float x1 = cr * D, y1 = cr * -D - -D * ur, z1;
    float x2 = D * lc, y2 = dc * -D, z2;
    float x3 = D * cr, y3 = dr * -D - -D * cr, z3;
    Unit(&x0, &y0, Z, &z0);
    Unit(&x1, &y1, Z, &z1);
    Unit(&x2, &y2, Z, &z2);
    Unit(&x3, &y3, Z, &z3);
    const float nx = x0 + x1 + x2 + x3, ny = y0 + y1 + y2 + y3, nz = z0 + z1 + z2 + z3;
    float inv = nx * nx + ny * ny + nz * nz;
    MathFastInvSqrt(&inv);
    float dot = (nx * lightDir[0] + nz * lightDir[2]) * inv;
    // Not-a-number from damaged heights lands at 0 too.
    dot = dot > 0.0f ? (dot < 1.0f ? dot : 1.0f) : 0.0f;
    const float dark = 1.0f - dot;
    return uint8_t(TrnRoundByte(255.0f * (1.0f - dark * dark * dark * dark)));
}

void TrnComputeIntensities(uint32_t dimsX, uint32_t dimsY, const float lightDir[3], const float* heights,
                           TArray<uint8_t>* out) {
    ASSERT(lightDir[1] == 0);
    TArray<float> rows;
    rows.SetCount(dimsX * dimsY);
    const uint32_t blocksX = dimsX / CHUNK_SIZE;
    auto blockIndex = [blocksX](uint32_t x, uint32_t y) {
        return size_t((y / CHUNK_SIZE) * blocksX + x / CHUNK_SIZE) * CHUNK_SIZE * CHUNK_SIZE +
               (y % CHUNK_SIZE) * CHUNK_SIZE + x % CHUNK_SIZE;
    };
    for (uint32_t y = 0; y < dimsY; ++y)
        for (uint32_t x = 0; x < dimsX; x += CHUNK_SIZE)
            memcpy(&rows[y * dimsX + x], heights + blockIndex(x, y), CHUNK_SIZE * sizeof(float));
    uint8_t* bytes = out->New(dimsX * dimsY);
    for (uint32_t y = 0; y < dimsY; ++y) {
        for (uint32_t x = 0; x < dimsX; ++x) {
            const float* h = rows.Ptr() + y * dimsX;
            const float c = h[x];
            bytes[blockIndex(x, y)] =
                TrnVertexIntensity(y ? (h - dimsX)[x] : c, x ? h[x - 1] : c, c, x + 1 < dimsX ? h[x + 1] : c,
                                   y + 1 < dimsY ? (h + dimsX)[x] : c, lightDir);
        }
    }
}

void TrnUpdateIntensities(CTerrain* terrain, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    ASSERT(terrain->type == TERRAIN_TYPE_CLIENT);
    TrnMap& map = terrain->mapMgr;
    const uint32_t maxX = map.dimsX, maxY = map.dimsY;  // last vertex
    x1 = x1 > maxX + 1 ? maxX + 1 : x1;
    y1 = y1 > maxY + 1 ? maxY + 1 : y1;
    const TrnBlockGrid<float>& h = map.heightGrid;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            const float c = h.Cell(x, y);
            map.intensityGrid.Cell(x, y) = TrnVertexIntensity(
                y ? h.Cell(x, y - 1) : c, x ? h.Cell(x - 1, y) : c, c, x < maxX ? h.Cell(x + 1, y) : c,
                y < maxY ? h.Cell(x, y + 1) : c, terrain->tex.lightDir);
        }
    }
}

bool TrnTexShadowDecode(CTerrain* terrain, uint32_t cx, uint32_t cy) {
    ASSERT(cx < uint32_t(terrain->chunkDims.x));
    ASSERT(cy < uint32_t(terrain->chunkDims.y));
    if (TrnMapShadowDecode(&terrain->mapMgr.shadow, cx, cy, terrain->tex.shadowBits))
        return true;
    memset(terrain->tex.shadowBits, 0, sizeof(terrain->tex.shadowBits));
    LogMsg(LOG_ERROR, "Shadow decompression failure");
    return false;
}
