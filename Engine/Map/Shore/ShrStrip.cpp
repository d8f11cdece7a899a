// The strip of one shore chain inside one cell: a band of quads from the chain's water line out to
// a parallel edge one texture height away, opaque at the line and clear at the edge. Each segment
// belongs to the cell that holds its start point, so a chain is cut at cell borders.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Shore/ShrInt.h"

#include <cmath>
#include <utility>

namespace {

// The texture maps 112 texels onto 96 world units.
constexpr float SHR_TEXELS = 112.0f;
constexpr float SHR_UNITS = 96.0f;
constexpr uint32_t SHR_OUTER_COLOR = 0x00FFFFFF;

bool Inside(const Rect& cell, const Vec2& p) {
    return cell.x0 <= p.x && p.x < cell.x1 && cell.y0 <= p.y && p.y < cell.y1;
}

uint32_t Next(uint32_t i, uint32_t count, uint32_t loop) {
    ASSERT((i + 1 < count) || loop);
    return loop ? (i + 1) % count : i + 1;
}

}  // namespace

Vec2 ShrChainNormal(const Vec2* points, uint32_t pointCount, uint32_t loop, uint32_t index) {
    ASSERT(loop || index < pointCount);
    const int32_t half = loop && pointCount < 8 ? 1 : 2;
    const int32_t count = int32_t(pointCount);
    Vec2 sum = {0, 0};
    for (int32_t j = int32_t(index) - half; j < int32_t(index) + half; ++j) {
        int32_t a = j, b = j + 1;
        if (loop) {
            a = ((a % count) + count) % count;
            b = ((b % count) + count) % count;
        } else if (a < 0 || b >= count) {
            continue;
        }
        sum.x -= points[b].y - points[a].y;
        sum.y += points[b].x - points[a].x;
    }
    Vec2 n;
    MathNormalizeTo2(&n, sum);
    return n;
}

bool ShrBuildStripData(const Rect& cell, const ShrChain& chain, ShrTexDims texDims, ShrStrip* out) {
    const Vec2* points = chain.points.Ptr();
    const uint32_t pointCount = chain.points.Count();
    ASSERT(points);
    ASSERT(pointCount >= 2);
    ASSERT(texDims.x);
    *out = {};
    const uint32_t segments = chain.loop ? pointCount : pointCount - 1;

    // Count first, so that the blocks are exactly what the geoset takes over and a strip that 16-bit
    // indices cannot reach is refused before anything is written.
    uint64_t vertexCount = 0;
    uint32_t quads = 0;
    for (uint32_t i = 0; i < segments; ++i) {
        if (!Inside(cell, points[i]))
            continue;
        ++quads;
        vertexCount += 2;
        if (i == segments - 1 || !Inside(cell, points[Next(i, pointCount, chain.loop)]))
            vertexCount += 2;
    }
    if (!vertexCount)
        return false;
    if (vertexCount > SHR_STRIP_MAX_VERTICES) {
        LogMsg(LOG_ERROR, "Shr: a cell strip of %u vertices is past the %u its indices reach; not built",
               uint32_t(vertexCount), SHR_STRIP_MAX_VERTICES);
        return false;
    }
    const uint32_t indexCount = 6 * quads;
    ShrVertex* v =
        static_cast<ShrVertex*>(MemAlloc(size_t(vertexCount) * sizeof(ShrVertex), 0, __FILE__, __LINE__));
    uint16_t* idx =
        static_cast<uint16_t*>(MemAlloc(size_t(indexCount) * sizeof(uint16_t), 0, __FILE__, __LINE__));

    const float width = float(texDims.y) * SHR_UNITS / SHR_TEXELS;
    const float z0 = chain.height - 1.0f;
    const float z1 = 0.5f * z0;
    const uint32_t alpha = uint32_t(std::floor(chain.opacity * 255.0f));
    const uint32_t innerColor = SHR_OUTER_COLOR | (alpha << 24);
    float u = 0.0f;
    uint32_t vn = 0, in = 0;
    for (uint32_t i = 0; i < segments; ++i) {
        const Vec2& p = points[i];
        if (!Inside(cell, p))
            continue;
        const uint32_t next = Next(i, pointCount, chain.loop);
        const Vec2 n = ShrChainNormal(points, pointCount, chain.loop, i);
        const uint32_t base = vn;
        v[vn++] = {p.x + n.x * width, p.y + n.y * width, z1, SHR_OUTER_COLOR, u, 1.0f};
        v[vn++] = {p.x, p.y, z0, (!chain.loop && i == 0) ? SHR_OUTER_COLOR : innerColor, u, 0.0f};
        const uint16_t b = uint16_t(base);
        const uint16_t quad[6] = {b, uint16_t(b + 3), uint16_t(b + 1), b, uint16_t(b + 2), uint16_t(b + 3)};
        for (uint16_t q : quad)
            idx[in++] = q;
        const Vec2& q = points[next];
        float d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        if (d > 0.0f)
            MathFastSqrt(&d);
        u += d / SHR_UNITS * SHR_TEXELS / float(texDims.x);
        if (i == segments - 1 || !Inside(cell, q)) {
            const Vec2 m = ShrChainNormal(points, pointCount, chain.loop, next);
            v[vn++] = {q.x + m.x * width, q.y + m.y * width, z1, SHR_OUTER_COLOR, u, 1.0f};
            v[vn++] = {q.x, q.y, z0, (!chain.loop && i == segments - 1) ? SHR_OUTER_COLOR : innerColor,
                       u,   0.0f};
        }
    }
    ASSERT(vn == vertexCount);
    ASSERT(in == indexCount);

    // Where the outer edge folds over (a sharp inward bend), its two vertices trade places, quad by
    // quad in order.
    for (uint32_t quad = 0; quad < indexCount; quad += 6) {
        const ShrVertex& a = v[idx[quad + 3]];
        const ShrVertex& b = v[idx[quad + 4]];
        const ShrVertex& c = v[idx[quad + 5]];
        const Vec3 e1 = {b.x - a.x, b.y - a.y, b.z - a.z};
        const Vec3 e2 = {c.x - a.x, c.y - a.y, c.z - a.z};
        const Vec3 cross = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        float lengthSq = cross.x * cross.x + cross.y * cross.y + cross.z * cross.z;
        if (!(lengthSq > 0.0f))
            continue;
        MathFastInvSqrt(&lengthSq);
        if (cross.z * lengthSq > 0.0f)
            std::swap(v[idx[quad + 3]], v[idx[quad + 4]]);
    }
    out->vertices = v;
    out->vertexCount = uint32_t(vertexCount);
    out->indices = idx;
    out->indexCount = indexCount;
    return true;
}

void ShrStripFree(ShrStrip* strip) {
    MemFree(strip->vertices);
    MemFree(strip->indices);
    *strip = {};
}

HGrGeoset ShrBuildStrip(const Rect& cell, const ShrChain& chain, ShrTexDims texDims) {
    ShrStrip strip;
    if (!ShrBuildStripData(cell, chain, texDims, &strip))
        return nullptr;
    return GrGeosetCreate(strip.vertexCount, SHR_STRIP_FVF, strip.vertices, strip.indexCount, strip.indices,
                          GR_GEOSET_OWN_INDICES | GR_GEOSET_OWN_VERTICES);
}
