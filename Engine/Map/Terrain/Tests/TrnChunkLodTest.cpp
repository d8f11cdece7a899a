// Chunk levels, box errors against a double-precision oracle, and predecimation.
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnChunkLod.h"
#include "Engine/Map/Terrain/TrnTable.h"
#include "Testing/Testing.h"

#include <cmath>
#include <cstring>
#include <random>

namespace {

// A 3 x 3-chunk terrain whose map rectangle starts at (0, 0): chunk (x, y) spans world x
// 3072 x .. 3072 (x + 1) and y 9216 - 3072 y down to 9216 - 3072 (y + 1).
struct LodFixture {
    CTerrain* terrain = TrnCreateEmpty(Rect{0, 0, 9216, 9216}, 0);
    // The initial reciprocal is exactly 1 (TrnSetLodFactor's fast reciprocal of 1 is 0.998).
    LodFixture() { g_trnLodFactorRecip = 1.0f; }
    ~LodFixture() {
        TrnDestroy(terrain);
        g_trnLodFactorRecip = 1.0f;
    }
    TrnChunk* Chunk(uint32_t x, uint32_t y) {
        TrnChunk* chunk = TrnChunkGet(&terrain->chunkGrid, x, y);
        TrnChunkSetOrigin(chunk, x, y, terrain->mapRect);
        return chunk;
    }
};

TEST(TrnChunkLod, LevelsByDistanceAndQuality) {
    LodFixture f;
    TrnChunk* c = f.Chunk(1, 1);  // x 3072..6144, y 6144 down to 3072
    struct Case {
        float camX;
        uint32_t quality;
        int32_t level;
    };
    const Case cases[] = {{6144.0f + 3071.0f, 2, 0}, {6144.0f + 3072.0f, 2, 1}, {6144.0f + 20000.0f, 2, 3},
                          {3072.0f - 1600.0f, 1, 1}, {4000.0f, 2, 0},           {4000.0f, 0, 0}};
    for (const Case& k : cases) {
        c->texLevel = -1;
        TrnChunkComputeLevelAt(c, Vec3{k.camX, 4000.0f, -1e6f}, k.quality);
        EXPECT_EQ(c->texLevel, k.level) << k.camX;
        EXPECT_EQ(c->FlagTest(CHUNK_FLAG_FULL_DETAIL), k.level == 0 && k.quality >= 2) << k.camX;
        EXPECT_EQ(c->FlagTest(CHUNK_FLAG_NEAREST), k.level == 0) << k.camX;
    }
    // Inside the square: distance 0 whatever the height.
    TrnChunkComputeLevelAt(c, Vec3{5000.0f, 5000.0f, -99999.0f}, 2);
    EXPECT_EQ(c->lodDistance, 0.0f);

    // Quality 3: 1 -> 0 rebuilds with an upgrade pending, 0 -> 2 rebuilds, 2 -> 3 retextures.
    const float at[4] = {5000.0f, 6144.0f + 3072.0f, 6144.0f + 6144.0f, 6144.0f + 9300.0f};
    c->texLevel = 1;
    c->flags &= ~CHUNK_FLAG_FULL_DETAIL;
    EXPECT_EQ(TrnChunkComputeLevelAt(c, Vec3{at[0], 4000.0f, 0}, 3), TRN_LEVEL_REBUILD);
    EXPECT_TRUE(c->FlagTest(CHUNK_FLAG_UPGRADE_PENDING));
    EXPECT_EQ(TrnChunkComputeLevelAt(c, Vec3{at[0], 4000.0f, 0}, 3), TRN_LEVEL_NOTHING);
    EXPECT_EQ(TrnChunkComputeLevelAt(c, Vec3{at[2], 4000.0f, 0}, 3), TRN_LEVEL_REBUILD);
    EXPECT_EQ(c->texLevel, 2);
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_UPGRADE_PENDING | CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_NEAREST));
    EXPECT_EQ(TrnChunkComputeLevelAt(c, Vec3{at[3], 4000.0f, 0}, 3), TRN_LEVEL_RETEXTURE);
    EXPECT_EQ(TrnChunkComputeLevelAt(c, Vec3{at[3], 4000.0f, 0}, 3), TRN_LEVEL_NOTHING);
    // Below quality 2 a level change only retextures, and level 0 is never full detail.
    EXPECT_EQ(TrnChunkComputeLevelAt(c, Vec3{at[0], 4000.0f, 0}, 1), TRN_LEVEL_RETEXTURE);
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_UPGRADE_PENDING));
}

TEST(TrnChunkLod, FactorIsClampedAndRequestsReevaluation) {
    LodFixture f;
    f.terrain->update.flags = 0;
    TrnSetLodFactor(f.terrain, 0.05f);
    float expect = 0.1f;
    MathFastRecip(&expect);
    EXPECT_EQ(g_trnLodFactorRecip, expect);
    EXPECT_TRUE(f.terrain->update.flags & TRN_UPDATE_REEVALUATE);
    // With factor 10 a chunk 25000 units away counts as 2500 away: level 0 at quality 2.
    TrnSetLodFactor(nullptr, 10.0f);
    TrnChunk* c = f.Chunk(0, 0);
    TrnChunkComputeLevelAt(c, Vec3{3072.0f + 25000.0f, 8000.0f, 0}, 2);
    EXPECT_EQ(c->texLevel, 0);
    f.terrain->type = 1;
    EXPECT_ASSERT(TrnSetLodFactor(f.terrain, 1.0f), "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    f.terrain->type = TERRAIN_TYPE_CLIENT;
}

// The error of box b from the heights in double precision.
double OracleBoxError(CTerrain* terrain, uint32_t cx, uint32_t cy, uint32_t b) {
    const TrnBoxInfo& info = s_boxInfo[b];
    const uint32_t s = info.size, x0 = cx * 32 + info.x, y0 = cy * 32 + info.y;
    auto h = [&](uint32_t i, uint32_t j) { return double(terrain->mapMgr.heightGrid.Cell(x0 + i, y0 + j)); };
    const double w = 96.0 * s;
    auto plane = [](const double a[3], const double bb[3], const double c[3], double n[3]) {
        const double e1[3] = {bb[0] - a[0], bb[1] - a[1], bb[2] - a[2]},
                     e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; ++k)
            n[k] /= len;
    };
    const double ul[3] = {0, 0, h(0, 0)}, ur[3] = {w, 0, h(s, 0)}, ll[3] = {0, -w, h(0, s)},
                 lr[3] = {w, -w, h(s, s)};
    double nUL[3], nLR[3];
    plane(ul, ur, ll, nUL);
    plane(ll, ur, lr, nLR);
    double sum = 0;
    for (uint32_t j = 0; j <= s; ++j)
        for (uint32_t i = 0; i <= s; ++i) {
            const bool lower = i + j > s;
            const double* n = lower ? nLR : nUL;
            const double* o = lower ? lr : ul;
            const double d = n[0] * (96.0 * i - o[0]) + n[1] * (-96.0 * j - o[1]) + n[2] * (h(i, j) - o[2]);
            sum += d * d;
        }
    return std::min(255.0, 4.0 * std::sqrt(sum) / double((s + 1) * (s + 1)));
}

TEST(TrnChunkLod, BoxErrorsFollowTheOracle) {
    LodFixture f;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> bump(-300.0f, 300.0f);
    for (uint32_t y = 0; y <= 96; ++y)
        for (uint32_t x = 0; x <= 96; ++x)
            f.terrain->mapMgr.heightGrid.Cell(x, y) =
                -500.0f + 3.0f * float(x) - 2.0f * float(y) + (x % 7 == 3 ? bump(rng) : 0.0f);
    TrnChunk* c = f.Chunk(1, 1);
    TrnChunkComputeBoxErrors(f.terrain, c);
    uint32_t nonzero = 0;
    for (uint32_t b = 0; b < TRN_SPLIT_BOXES; ++b) {
        const double want = OracleBoxError(f.terrain, 1, 1, b);
        // The fast root and reciprocal are good to about 1 %.
        EXPECT_NEAR(double(c->m_errorField[b]), want, 1.0 + want * 0.02) << b;
        nonzero += c->m_errorField[b] != 0;
    }
    EXPECT_GT(nonzero, 100u);

    // A plane gives 0 everywhere; extreme and non-finite heights give 255 instead of overflowing.
    for (uint32_t y = 0; y <= 96; ++y)
        for (uint32_t x = 0; x <= 96; ++x)
            f.terrain->mapMgr.heightGrid.Cell(x, y) = 7.0f * float(x) + float(y);
    TrnChunkComputeBoxErrors(f.terrain, c);
    for (uint32_t b = 0; b < TRN_SPLIT_BOXES; ++b)
        ASSERT_EQ(c->m_errorField[b], 0) << b;
    f.terrain->mapMgr.heightGrid.Cell(32 + 5, 32 + 9) = 3e38f;
    f.terrain->mapMgr.heightGrid.Cell(32 + 20, 32 + 20) = NAN;
    TrnChunkComputeBoxErrors(f.terrain, c);
    EXPECT_EQ(c->m_errorField[0], 255);
    EXPECT_EQ(c->m_errorField[1], 255);
    EXPECT_EQ(c->m_errorField[4], 255);
    EXPECT_EQ(c->m_errorField[2], 0);
}

TEST(TrnChunkLod, SelectionSplitsByErrorAndDistance) {
    LodFixture f;
    TrnChunk* c = f.Chunk(1, 1);
    c->flags = CHUNK_FLAG_BUILT;
    memset(c->m_errorField, 0, TRN_SPLIT_BOXES);
    TArray<TrnCoord> list;
    const Vec3 far{4608.0f, 4608.0f, -100000.0f};
    // Far away every size is allowed: only an error above 40 splits.
    c->m_errorField[0] = 40;
    TrnChunkPredecimate(c, far, &list);
    EXPECT_EQ(c->boxMap.leafCount, 1u);
    EXPECT_EQ(list.Count(), 0u);
    c->m_errorField[0] = 41;
    TrnChunkPredecimate(c, far, &list);
    EXPECT_EQ(c->boxMap.leafCount, 4u);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_TRUE(c->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION));
    EXPECT_EQ(c->activeBoxMap, &c->prevBoxMap);

    // Near (allowed size 2 at every box): flat errors let the allowed size double to the box size.
    c->m_errorField[0] = 0;
    const Vec3 near{4608.0f, 4608.0f, -10000.0f};
    TrnChunkPredecimate(c, near, &list);
    EXPECT_EQ(c->boxMap.leafCount, 1u);
    // A child with an error above its parent's stops the doubling at the child's size.
    auto setSubtree = [&](auto&& self, uint32_t b, uint8_t e) -> void {
        c->m_errorField[b] = e;
        if (4 * b + 1 < TRN_SPLIT_BOXES)
            for (uint32_t k = 1; k <= 4; ++k)
                self(self, 4 * b + k, e);
    };
    setSubtree(setSubtree, 5, 10);
    TrnChunkPredecimate(c, near, &list);
    EXPECT_TRUE(TrnChunkBoxIsSplit(&c->boxMap, 0));
    EXPECT_TRUE(TrnChunkBoxIsSplit(&c->boxMap, 1));
    EXPECT_FALSE(TrnChunkBoxIsSplit(&c->boxMap, 5));
    EXPECT_FALSE(TrnChunkBoxIsSplit(&c->boxMap, 2));
    EXPECT_EQ(c->boxMap.leafCount, 7u);
    EXPECT_ASSERT(TrnChunkBoxIsSplit(&c->boxMap, 0) && (c->m_splitsToBeSent = 1, true) &&
                      (TrnChunkPredecimate(c, near, &list), true),
                  "!m_splitsToBeSent");
    c->m_splitsToBeSent = 0;
}

TEST(TrnChunkLod, PredecimationMarksOnlyWhatChanged) {
    LodFixture f;
    TrnChunk* c = f.Chunk(1, 1);
    TrnChunk* n[4] = {f.Chunk(0, 1), f.Chunk(2, 1), f.Chunk(1, 0), f.Chunk(1, 2)};
    for (uint32_t d = 0; d < 4; ++d) {
        c->neighbours[d] = n[d];
        n[d]->flags = CHUNK_FLAG_BUILT;
    }
    c->flags = CHUNK_FLAG_BUILT;
    memset(c->m_errorField, 0, TRN_SPLIT_BOXES);
    TArray<TrnCoord> list;
    const Vec3 far{4608.0f, 4608.0f, -100000.0f};
    TrnChunkPredecimate(c, far, &list);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(c->activeBoxMap, &c->boxMap);
    // Unstitched: the neighbours are listed, not the chunk.
    c->flags |= CHUNK_FLAG_UNSTITCHED;
    TrnChunkPredecimate(c, far, &list);
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION));
    // Geometry changed: the chunk is listed once, the flag cleared; listed neighbours are not again.
    c->flags |= CHUNK_FLAG_GEOMETRY_CHANGED;
    TrnChunkPredecimate(c, far, &list);
    EXPECT_EQ(list.Count(), 5u);
    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_GEOMETRY_CHANGED));
    // A split on box 2 (upper right) touches the right and up neighbours only.
    list.Clear();
    c->flags = CHUNK_FLAG_BUILT;
    for (TrnChunk* k : n)
        k->flags = CHUNK_FLAG_BUILT;
    c->m_errorField[0] = 41;
    c->m_errorField[2] = 41;
    TrnChunkPredecimate(c, far, &list);
    ASSERT_EQ(list.Count(), 5u);  // the chunk and all four (box 0's edges)
    list.Clear();
    c->flags = CHUNK_FLAG_BUILT;
    for (TrnChunk* k : n)
        k->flags = CHUNK_FLAG_BUILT;
    c->m_errorField[2] = 0;
    TrnChunkPredecimate(c, far, &list);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list[1].x, 2u);  // right
    EXPECT_EQ(list[2].y, 0u);  // up
    // Level 0: the box map is filled; filling again changes nothing.
    list.Clear();
    c->flags = CHUNK_FLAG_BUILT | CHUNK_FLAG_NEAREST;
    for (TrnChunk* k : n)
        k->flags = CHUNK_FLAG_BUILT;
    TrnChunkPredecimate(c, far, &list);
    EXPECT_EQ(c->boxMap.leafCount, 1024u);
    EXPECT_EQ(list.Count(), 5u);
    list.Clear();
    c->flags = CHUNK_FLAG_BUILT | CHUNK_FLAG_NEAREST;
    for (TrnChunk* k : n)
        k->flags = CHUNK_FLAG_BUILT;
    TrnChunkPredecimate(c, far, &list);
    EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
