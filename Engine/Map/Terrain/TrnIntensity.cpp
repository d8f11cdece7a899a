#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnCodec.h"

#include <cstring>

namespace TrnIntensityDetail {

struct V3 {
    float x, y, z;
};

V3 Sub(const V3& a, const V3& b) {
    return V3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// The unit normal of (third - second) x (first - second).
V3 Normal(const V3& first, const V3& second, const V3& third) {
    const V3 a = Sub(third, second), b = Sub(first, second);
    V3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    float inv = n.x * n.x + n.y * n.y + n.z * n.z;
    MathFastInvSqrt(&inv);
    return V3{n.x * inv, n.y * inv, n.z * inv};
}

}  // namespace TrnIntensityDetail

uint8_t TrnVertexIntensity(float up, float left, float centre, float right, float down,
                           const float lightDir[3]) {
    ASSERT(lightDir[1] == 0);
    using TrnIntensityDetail::Normal;
    using TrnIntensityDetail::V3;
    const V3 u{0.0f, -XY_DIST, up}, l{-XY_DIST, 0.0f, left}, c{0.0f, 0.0f, centre}, r{XY_DIST, 0.0f, right},
        d{0.0f, XY_DIST, down};
    const V3 n0 = Normal(u, c, l), n1 = Normal(u, r, c), n2 = Normal(l, c, d), n3 = Normal(c, r, d);
    const V3 n{n0.x + n1.x + n2.x + n3.x, n0.y + n1.y + n2.y + n3.y, n0.z + n1.z + n2.z + n3.z};
    float inv = n.x * n.x + n.y * n.y + n.z * n.z;
    MathFastInvSqrt(&inv);
    float dot = (n.x * lightDir[0] + n.z * lightDir[2]) * inv;
    // Not-a-number from damaged heights lands at 0 too.
    dot = dot > 0.0f ? (dot < 1.0f ? dot : 1.0f) : 0.0f;
    const float dark = 1.0f - dot;
    return uint8_t(MathRoundToUnsigned(255.0f * (1.0f - dark * dark * dark * dark)));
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
        for (uint32_t x = 0; x < dimsX; ++x)
            memcpy(&rows[y * dimsX + x], heights + blockIndex(x, y), sizeof(float));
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
    ASSERT(cx < uint32_t(terrain->chunkDimsX));
    ASSERT(cy < uint32_t(terrain->chunkDimsY));
    if (TrnMapShadowDecode(&terrain->mapMgr.shadow, cx, cy, terrain->tex.shadowBits))
        return true;
    memset(terrain->tex.shadowBits, 0, sizeof(terrain->tex.shadowBits));
    LogMsg(LOG_ERROR, "Shadow decompression failure");
    return false;
}
