/*
 * Decides how finely each chunk is drawn and which chunks must be triangulated again. Box errors
 * are computed from the heights first, since the box selection reads them. The level computation
 * then sets the chunk's texture level and the nearest flag, and the predecimation uses that flag
 * to choose between a fully split map and a selection by camera distance. It compares the result
 * with the previous map and queues the chunk, and any built neighbours whose shared edge is
 * affected, at most once each while they await triangulation.
 */
#include "Engine/Map/Terrain/TrnChunkLod.h"

#include "Base/Os/Assert.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnTable.h"

#include <cmath>

float g_trnLodFactorRecip = 1.0f;
// Indexed by quality: the scaled distance up to which a chunk stays at level 0.
const float g_trnLevelThreshold[5] = {1535.69287109375f, 1535.69287109375f, 3071.69287109375f,
                                      3071.69287109375f, 3071.69287109375f};

namespace {

constexpr float CHUNK_WORLD = 3072.0f;

// Bit 0 of corner moves to the right edge and bit 1 to the lower one. The fourth-power term makes
// the measure grow faster far away: at d = 10000 it adds 1000, so with an LOD factor of 1 the
// measure is about 11000 / 5000 = 2.2.
float CornerMeasure(const TrnChunk* chunk, const Vec3& camera, uint32_t corner, float g) {
    const float x = chunk->originX + ((corner & 1) ? CHUNK_WORLD : 0.0f);
    const float y = chunk->originY - ((corner & 2) ? CHUNK_WORLD : 0.0f);
    const float dx = camera.x - x, dy = camera.y - y, dz = camera.z - chunk->cornerHeights[corner];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float d2 = d * d;
    return (d + d2 * d2 * 1e-13f) * g;
}

uint32_t AllowedSize(float measure) {
    const float kf = std::floor(measure * 0.6666667f);
    // The upper cap keeps the conversion to an integer in range for very large measures.
    const uint32_t k = kf < 1.0f ? 0u : kf > 1e6f ? 1000000u : uint32_t(kf);
    uint32_t allowed = 1;
    // Gives the largest power of two not above 2k + 1. A measure of 2.2 gives k = 1, so the limit
    // is 3 and the allowed size is 2.
    while (allowed * 2 <= 2 * k + 1)
        allowed *= 2;
    return allowed;
}

// Single-cell boxes have no entry in the error field and count as exact.
uint32_t BoxError(const TrnChunk* chunk, uint32_t box) {
    return box < TRN_SPLIT_BOXES ? chunk->m_errorField[box] : 0u;
}

// Selects boxMap's boxes; returns the neighbour mask of boxes whose split state changed.
uint32_t SelectBoxes(TrnChunk* chunk, const Vec3& camera) {
    float g = 5000.0f * g_trnLodFactorRecip;
    MathFastRecip(&g);
    const float m00 = CornerMeasure(chunk, camera, 0, g), m10 = CornerMeasure(chunk, camera, 1, g);
    const float m01 = CornerMeasure(chunk, camera, 2, g), m11 = CornerMeasure(chunk, camera, 3, g);
    TrnChunkBoxClear(&chunk->boxMap);
    uint32_t mask = 0;
    uint16_t stack[64];
    uint32_t depth = 0;
    stack[depth++] = 0;
    while (depth) {
        const uint32_t b = stack[--depth];
        const TrnBoxInfo& info = s_boxInfo[b];
        const uint32_t s = info.size;
        TRN_ASSERT(s >= 2, "boxSize >= 2");
        // The measure at the box's upper left corner is interpolated from the four chunk corners,
        // so only those need a square root.
        const float u = float(info.x) / 32.0f, v = float(info.y) / 32.0f;
        const float top = m00 + u * (m10 - m00), bottom = m01 + u * (m11 - m01);
        const float m = top + v * (bottom - top);
        uint32_t allowed = AllowedSize(m);
        bool split;
        if (allowed >= s) {
            // A box small enough for its distance is still split if its error is above 40.
            split = chunk->m_errorField[b] > 40;
        } else {
            uint32_t p = b;
            // Follow first children down to the allowed size: from box 0 with 8 allowed, p goes
            // through 1 to 5. Since p is a first child, p to p + 3 are all the children of one
            // parent.
            while (s_boxInfo[p].size > allowed)
                p = 4 * p + 1;
            while (allowed < s) {
                const uint32_t parent = (p - 1) / 4;
                bool smooth = true;
                // Boxes may merge into their parent only if its error exceeds each child's by no
                // more than 6. The subtraction is unsigned, so a child with a larger error than
                // its parent wraps to a huge value and also blocks the merge.
                for (uint32_t c = p; c < p + 4; ++c)
                    if (uint32_t(BoxError(chunk, parent) - BoxError(chunk, c)) > 6u)
                        smooth = false;
                if (!smooth)
                    break;
                allowed *= 2;
                p = parent;
            }
            // If merging stopped below this box's size, the box must split to reach the finer
            // boxes.
            split = allowed < s || chunk->m_errorField[b] > 40;
        }
        const bool wasSplit = TrnChunkBoxIsSplit(&chunk->prevBoxMap, b);
        if (!split) {
            if (wasSplit)
                mask |= info.edgeMask;
            continue;
        }
        TrnChunkBoxSplit(&chunk->boxMap, b);
        if (!wasSplit)
            mask |= info.edgeMask;
        // Boxes of size 2 are not descended into, which keeps the size assertion above true. The
        // fixed push order makes equal selections split in equal order, so their hashes match.
        if (s > 2)
            for (uint32_t k = 4; k >= 1; --k)
                stack[depth++] = uint16_t(4 * b + k);
    }
    return mask;
}

}  // namespace

void TrnSetLodFactor(CTerrain* terrain, float factor) {
    // Written as a negated test so that a NaN is replaced by the minimum as well.
    if (!(factor >= 0.1f))
        factor = 0.1f;
    MathFastRecip(&factor);
    g_trnLodFactorRecip = factor;
    if (terrain) {
        TRN_ASSERT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
        terrain->update.flags |= TRN_UPDATE_REEVALUATE;
    }
}

// The distance is the larger of the x and y gaps to the chunk's square, and zero inside it; height
// plays no part. At quality 2 with an LOD factor of 1, a gap of 7000 is about 3928 past the
// threshold, which rounds up to 2 rings and so level 2.
uint32_t TrnChunkComputeLevelAt(TrnChunk* chunk, const Vec3& p, uint32_t quality) {
    float dx = 0.0f, dy = 0.0f;
    if (p.x > chunk->originX + CHUNK_WORLD)
        dx = p.x - (chunk->originX + CHUNK_WORLD);
    else if (p.x < chunk->originX)
        dx = chunk->originX - p.x;
    if (p.y > chunk->originY)
        dy = p.y - chunk->originY;
    else if (p.y < chunk->originY - CHUNK_WORLD)
        dy = (chunk->originY - CHUNK_WORLD) - p.y;
    chunk->lodDistance = (dx > dy ? dx : dy) * g_trnLodFactorRecip;
    int32_t level = 0;
    if (chunk->lodDistance != 0.0f) {
        const float over = chunk->lodDistance - g_trnLevelThreshold[quality < 5 ? quality : 4];
        const float rings = std::ceil((over > 0.0f ? over : 0.0f) / CHUNK_WORLD);
        // Capped while still a float, so a huge distance cannot overflow the integer.
        level = rings >= 3.0f ? 3 : int32_t(rings);
    }
    const int32_t previous = chunk->texLevel;
    chunk->texLevel = level;
    // These qualities do not use full detail, so a change of level asks for new textures at most.
    if (quality < 2) {
        chunk->flags &= ~(CHUNK_FLAG_UPGRADE_PENDING | CHUNK_FLAG_FULL_DETAIL);
        if (level == 0)
            chunk->flags |= CHUNK_FLAG_NEAREST;
        else
            chunk->flags &= ~CHUNK_FLAG_NEAREST;
        return level != previous ? TRN_LEVEL_RETEXTURE : TRN_LEVEL_NOTHING;
    }
    if (level == 0) {
        // Test the full-detail flag before it is set below, or the upgrade would not be marked as
        // pending.
        if (!chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL))
            chunk->flags |= CHUNK_FLAG_UPGRADE_PENDING;
        chunk->flags |= CHUNK_FLAG_NEAREST | CHUNK_FLAG_FULL_DETAIL;
        return previous != 0 ? TRN_LEVEL_REBUILD : TRN_LEVEL_NOTHING;
    }
    chunk->flags &= ~(CHUNK_FLAG_UPGRADE_PENDING | CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_NEAREST);
    // Crossing between level 0 and any other level needs a rebuild in either direction; moves
    // among levels 1 to 3 only need new textures.
    if (previous == 0)
        return TRN_LEVEL_REBUILD;
    return level != previous ? TRN_LEVEL_RETEXTURE : TRN_LEVEL_NOTHING;
}

uint32_t TrnChunkComputeLevel(CTerrain* terrain, TrnChunk* chunk) {
    return TrnChunkComputeLevelAt(chunk, terrain->update.cameraPos, terrain->tex.quality);
}

// Measures how far the samples stray from the two triangles that would stand in for each box. The
// result is 4 * sqrt(sum of squared distances) / sample count: for a box of size 2 with a sum of
// 81, that is 4 * 9 / 9 = 4.
void TrnChunkComputeBoxErrors(const CTerrain* terrain, TrnChunk* chunk) {
    const TrnBlockGrid<float>& heights = terrain->mapMgr.heightGrid;
    const uint32_t cx = chunk->coordX * CHUNK_SIZE, cy = chunk->coordY * CHUNK_SIZE;
    for (uint32_t b = 0; b < TRN_SPLIT_BOXES; ++b) {
        const TrnBoxInfo& info = s_boxInfo[b];
        const uint32_t s = info.size, x0 = cx + info.x, y0 = cy + info.y;
        const float w = XY_DIST * float(s);
        const float h00 = heights.Cell(x0, y0), h10 = heights.Cell(x0 + s, y0);
        const float h01 = heights.Cell(x0, y0 + s), h11 = heights.Cell(x0 + s, y0 + s);
        // Planes through (0,0,h00), (w,0,h10), (0,-w,h01) and (0,-w,h01), (w,0,h10), (w,-w,h11):
        // normals (P1 - P0) x (P2 - P0), made unit.
        auto unitNormal = [](Vec3 a, Vec3 b, Vec3 c) {
            const Vec3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
            Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // For finite heights the length cannot be zero, since z is -w * w for both triangles.
            return Vec3{n.x / len, n.y / len, n.z / len};
        };
        const Vec3 pUL{0, 0, h00}, pUR{w, 0, h10}, pLL{0, -w, h01}, pLR{w, -w, h11};
        const Vec3 nUL = unitNormal(pUL, pUR, pLL), nLR = unitNormal(pLL, pUR, pLR);
        float sum = 0.0f;
        for (uint32_t j = 0; j <= s; ++j) {
            for (uint32_t i = 0; i <= s; ++i) {
                // Samples on the diagonal, where i + j equals s, are measured against the upper
                // triangle.
                const bool lower = i + j > s;
                const Vec3& n = lower ? nLR : nUL;
                const Vec3& o = lower ? pLR : pUL;
                const float px = XY_DIST * float(i) - o.x, py = -XY_DIST * float(j) - o.y;
                const float pz = heights.Cell(x0 + i, y0 + j) - o.z;
                const float d = n.x * px + n.y * py + n.z * pz;
                sum += d * d;
            }
        }
        float root = sum;
        if (root > 0.0f)
            MathFastSqrt(&root);
        float recip = float((s + 1) * (s + 1));
        MathFastRecip(&recip);
        const float error = 4.0f * root * recip;
        // Capped before rounding: extreme or non-finite heights give the largest error.
        chunk->m_errorField[b] = error < 255.0f ? uint8_t(MathRoundToUnsigned(error)) : 255;
    }
}

void TrnChunkPredecimate(TrnChunk* chunk, const Vec3& camera, TArray<TrnCoord>* triangulateList) {
    // Must come before the new selection overwrites boxMap. The previous map also receives the
    // leaf chain, leaving boxMap without one.
    TrnChunkBoxCopy(&chunk->prevBoxMap, &chunk->boxMap);
    bool changed;
    uint32_t mask;
    if (chunk->FlagTest(CHUNK_FLAG_NEAREST)) {
        TrnChunkBoxFill(&chunk->boxMap);
        changed = chunk->boxMap.hash != chunk->prevBoxMap.hash;
        mask = changed ? 15 : 0;
    } else {
        mask = SelectBoxes(chunk, camera);
        changed = chunk->boxMap.leafCount != chunk->prevBoxMap.leafCount ||
                  chunk->boxMap.hash != chunk->prevBoxMap.hash;
    }
    TRN_ASSERT(!chunk->m_splitsToBeSent, "!m_splitsToBeSent");
    // This flag forces one triangulation even if the same boxes were selected, and is used up
    // here.
    if (chunk->FlagTest(CHUNK_FLAG_GEOMETRY_CHANGED)) {
        chunk->flags &= ~CHUNK_FLAG_GEOMETRY_CHANGED;
        changed = true;
    }
    // Asks for all four neighbours, whatever the box selection reported.
    if (chunk->FlagTest(CHUNK_FLAG_UNSTITCHED))
        mask = 15;
    if (changed) {
        // Keep the old map and its leaf chain active, as boxMap has new bits but no leaf chain
        // yet.
        chunk->activeBoxMap = &chunk->prevBoxMap;
        if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            chunk->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
            triangulateList->Add({chunk->coordX, chunk->coordY});
        }
    } else {
        // The selection is the same, so the old leaf chain still fits and is handed back instead
        // of being rebuilt.
        TrnChunkBoxTakeChain(&chunk->boxMap, &chunk->prevBoxMap);
    }
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TrnChunk* n = chunk->neighbours[d];
        // Neighbours already waiting are skipped so that they do not enter the list twice, and
        // those not yet built are left out.
        if (!(mask & (1u << d)) || !n || !n->FlagTest(CHUNK_FLAG_BUILT) ||
            n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
            continue;
        n->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
        triangulateList->Add({n->coordX, n->coordY});
    }
}
