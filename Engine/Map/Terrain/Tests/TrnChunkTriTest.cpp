// Triangulation: index buffers of single boxes, the decimate phases, and a watertight surface over
// fractal heightfields for moving cameras.
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnChunkGeo.h"
#include "Engine/Map/Terrain/TrnChunkLod.h"
#include "Engine/Map/Terrain/TrnChunkTri.h"
#include "Engine/Map/Terrain/TrnTable.h"
#include "Engine/Map/Terrain/TrnUpdate.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <bit>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

// Builds small square terrains, runs their chunks through level choice, predecimation and the
// decimate task, then turns the result back into triangles on the height grid and checks that they
// form one closed surface. TriFixture owns the terrain and the phase that the task resumes from;
// chunks must be built before they are settled, and heights written before that. ChunkTriangles
// recovers a chunk's triangles whichever way they are stored, and ExpectWatertight and
// SideVertices judge those. The LOD reciprocal is a global, so the fixture resets it on entry and
// exit, and a test wanting another factor sets it after constructing the fixture.
struct TriFixture {
    CTerrain* terrain;
    // Passed by pointer to each TrnUpdateDecimateTask call, so a run that stops for lack of
    // allowance resumes here. Tests also assign it to enter the task at a later phase.
    uint32_t phase = TRN_DECIMATE_TRIANGULATE;
    explicit TriFixture(uint32_t chunks) {
        terrain = TrnCreateEmpty(Rect{0, 0, 3072.0f * float(chunks), 3072.0f * float(chunks)}, 0);
        g_trnLodFactorRecip = 1.0f;
    }
    ~TriFixture() {
        TrnDestroy(terrain);
        g_trnLodFactorRecip = 1.0f;
    }
    // Reads the height grid for corners, box errors and peaks, so heights must be in place first.
    // A chunk already built is returned untouched: a second call does not pick up changed heights
    // or overwrite errors a test has set.
    TrnChunk* Build(uint32_t x, uint32_t y) {
        TrnChunk* c = TrnChunkGet(&terrain->chunkGrid, x, y);
        if (c->FlagTest(CHUNK_FLAG_BUILT))
            return c;
        TrnChunkSetOrigin(c, x, y, terrain->mapRect);
        const auto& h = terrain->mapMgr.heightGrid;
        // Chunks are 32 cells wide and share their border points: column 32 x + 32 is also the
        // first column of the chunk to the right. A terrain of n chunks therefore needs 32 n + 1
        // points a side.
        TrnChunkSetCornerHeights(c, h.Cell(32 * x, 32 * y), h.Cell(32 * x + 32, 32 * y),
                                 h.Cell(32 * x, 32 * y + 32), h.Cell(32 * x + 32, 32 * y + 32));
        TrnChunkLinkNeighbours(terrain, c);
        c->flags |= CHUNK_FLAG_BUILT;
        TrnChunkComputeBoxErrors(terrain, c);
        TrnChunkComputePeaks(terrain, c);
        c->flags &= ~CHUNK_FLAG_HEIGHTS_CHANGED;
        return c;
    }
    // One generation for every built chunk: level, predecimation and the whole decimate task.
    void Settle(const Vec3& camera, uint32_t quality) {
        for (uint32_t y = 0; y < uint32_t(terrain->chunkDims.y); ++y)
            for (uint32_t x = 0; x < uint32_t(terrain->chunkDims.x); ++x)
                if (TrnChunk* c = TrnChunkFind(&terrain->chunkGrid, x, y);
                    c && c->FlagTest(CHUNK_FLAG_BUILT)) {
                    // A rebuild or a change of detail is new geometry, as the build task would make it.
                    const uint32_t before = c->flags & CHUNK_FLAG_FULL_DETAIL;
                    // The return value alone is not enough. Going from level 0 at quality 2 to
                    // level 1 at quality 1 only reports a retexture, yet full detail is lost and
                    // the chunk now needs an index buffer. The old flag is saved above because
                    // this call rewrites it.
                    if (TrnChunkComputeLevelAt(c, camera, quality) == TRN_LEVEL_REBUILD ||
                        before != (c->flags & CHUNK_FLAG_FULL_DETAIL))
                        c->flags |= CHUNK_FLAG_GEOMETRY_CHANGED;
                    // Predecimation appends straight to the list that the decimate task consumes
                    // below.
                    TrnChunkPredecimate(c, camera, &terrain->update.triangulateList);
                }
        // Large enough for the task to finish in one call, which it reports by returning 1.
        int32_t allowance = 1 << 30;
        ASSERT_EQ(TrnUpdateDecimateTask(terrain, &phase, &allowance), 1u);
        // Takes the place of the install step: flag and list are cleared together so that the next
        // generation can queue the same chunks again. No model is made here, so the index buffers
        // stay with the chunks.
        for (const TrnCoord& k : terrain->update.installList)
            TrnChunkFind(&terrain->chunkGrid, k.x, k.y)->flags &= ~CHUNK_FLAG_AWAITING_INSTALL;
        terrain->update.installList.Clear();
    }
};

// Corners as whole grid points, x then y with y counting rows. Integers let points on a border
// shared by two chunks compare exactly.
struct Tri {
    int32_t v[3][2];
};

// The drawn triangles of a chunk in terrain grid coordinates.
std::vector<Tri> ChunkTriangles(const TrnChunk* c) {
    std::vector<Tri> out;
    const int32_t gx = int32_t(c->coordX) * 32, gy = int32_t(c->coordY) * 32;
    // Full detail has no index buffer, so the fixed pattern is written out: two triangles a cell,
    // 2048 in all, with the diagonal running from the cell's upper right to its lower left corner.
    if (c->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
        EXPECT_EQ(c->indices, nullptr);
        EXPECT_EQ(c->indexCount, 4096u);
        for (int32_t r = 0; r < 32; ++r)
            for (int32_t k = 0; k < 32; ++k) {
                out.push_back(Tri{{{gx + k, gy + r}, {gx + k + 1, gy + r}, {gx + k, gy + r + 1}}});
                out.push_back(Tri{{{gx + k, gy + r + 1}, {gx + k + 1, gy + r}, {gx + k + 1, gy + r + 1}}});
            }
        return out;
    }
    std::vector<uint16_t> emitted;
    const uint16_t* indices = c->indices;
    uint32_t count = c->indexCount;
    if (!indices) {  // installed: the geoset holds them; the box map says the same
        uint16_t buffer[TRN_QUAD_INDEX_COUNT];
        TrnChainWalk(&c->boxMap.leaves, [&](uint16_t box) {
            const uint32_t n = TrnChunkEmitBox(&c->boxMap, box, buffer);
            emitted.insert(emitted.end(), buffer, buffer + n);
        });
        // Valid only while the box map is the one the model was made from; the count check catches
        // a box map that has since changed size.
        indices = emitted.data();
        count = uint32_t(emitted.size());
        EXPECT_EQ(count, c->indexCount);
    }
    for (uint32_t i = 0; i + 2 < count; i += 3) {
        Tri t;
        for (uint32_t k = 0; k < 3; ++k) {
            // An index counts along s_vertexOrder, not along grid rows. Vertices a chunk uses must
            // all lie in the first vertexCount entries of that order.
            const TrnGridPoint p = s_vertexOrder[indices[i + k]];
            EXPECT_LT(indices[i + k], c->vertexCount);
            t.v[k][0] = gx + p.x;
            t.v[k][1] = gy + p.y;
        }
        out.push_back(t);
    }
    return out;
}

// Every quarter-cell sample of each chunk lies in exactly one of its triangles, and no vertex of
// any chunk lies inside an edge of any triangle.
void ExpectWatertight(TriFixture& f, const char* what) {
    // Both collections span all chunks, because a vertex that breaks an edge may belong to the
    // chunk across the border.
    std::set<std::pair<int32_t, int32_t>> vertices;
    std::vector<Tri> all;
    for (uint32_t y = 0; y < uint32_t(f.terrain->chunkDims.y); ++y) {
        for (uint32_t x = 0; x < uint32_t(f.terrain->chunkDims.x); ++x) {
            const TrnChunk* c = TrnChunkFind(&f.terrain->chunkGrid, x, y);
            if (!c || !c->FlagTest(CHUNK_FLAG_BUILT))
                continue;
            const std::vector<Tri> tris = ChunkTriangles(c);
            std::vector<uint8_t> cover(32 * 32 * 4, 0);
            for (const Tri& t : tris) {
                // Twice the signed area. A triangle of no area covers no sample off its own line,
                // so the coverage count below could miss it.
                int64_t a2 = int64_t(t.v[1][0] - t.v[0][0]) * (t.v[2][1] - t.v[0][1]) -
                             int64_t(t.v[2][0] - t.v[0][0]) * (t.v[1][1] - t.v[0][1]);
                ASSERT_NE(a2, 0) << what;
                const int32_t lx = std::min({t.v[0][0], t.v[1][0], t.v[2][0]}),
                              hx = std::max({t.v[0][0], t.v[1][0], t.v[2][0]});
                const int32_t ly = std::min({t.v[0][1], t.v[1][1], t.v[2][1]}),
                              hy = std::max({t.v[0][1], t.v[1][1], t.v[2][1]});
                for (int32_t cy = ly; cy < hy; ++cy)
                    for (int32_t cx = lx; cx < hx; ++cx) {
                        // One sample in each of the four parts that a cell's two diagonals cut it
                        // into. None lies on a horizontal, vertical or 45 degree edge through grid
                        // points, so a sample is clearly inside or outside and shared edges are
                        // not counted twice.
                        const double qs[4][2] = {{0.5, 0.25}, {0.5, 0.75}, {0.25, 0.5}, {0.75, 0.5}};
                        for (uint32_t q = 0; q < 4; ++q) {
                            const double px = cx + qs[q][0], py = cy + qs[q][1];
                            bool in = true;
                            double sign = 0;
                            for (uint32_t e = 0; e < 3; ++e) {
                                const auto& a = t.v[e];
                                const auto& b = t.v[(e + 1) % 3];
                                const double cr = (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
                                // The first edge fixes the side and the other two must agree, so
                                // the test works for either winding.
                                if (sign == 0)
                                    sign = cr;
                                else if ((cr > 0) != (sign > 0))
                                    in = false;
                            }
                            // Counters are local to the chunk, four to a cell. In chunk (1, 0),
                            // cell (40, 3) starts at (3 x 32 + 8) x 4 = 416.
                            if (in)
                                ++cover[((cy - int32_t(y) * 32) * 32 + (cx - int32_t(x) * 32)) * 4 + q];
                        }
                    }
                for (const auto& v : t.v)
                    vertices.insert({v[0], v[1]});
                all.push_back(t);
            }
            // 0 is a hole and 2 or more an overlap.
            for (size_t i = 0; i < cover.size(); ++i)
                ASSERT_EQ(cover[i], 1) << what << " chunk " << x << "," << y << " sample " << i;
        }
    }
    for (const Tri& t : all)
        for (uint32_t e = 0; e < 3; ++e) {
            const auto& a = t.v[e];
            const auto& b = t.v[(e + 1) % 3];
            // Steps one grid point at a time, which needs edges that are horizontal, vertical or
            // at 45 degrees. Edge (0, 0)-(4, 4) visits (1, 1), (2, 2) and (3, 3). A vertex there
            // could have a height off the straight edge and open a crack.
            const int32_t dx = (b[0] > a[0]) - (b[0] < a[0]), dy = (b[1] > a[1]) - (b[1] < a[1]);
            for (int32_t px = a[0] + dx, py = a[1] + dy; px != b[0] || py != b[1]; px += dx, py += dy)
                ASSERT_EQ(vertices.count({px, py}), 0u)
                    << what << ": (" << px << "," << py << ") inside (" << a[0] << "," << a[1] << ")-("
                    << b[0] << "," << b[1] << ")";
        }
}

TEST(TrnChunkTri, SingleBoxesAndLevelZero) {
    TriFixture f(3);
    TrnChunk* c = f.Build(1, 1);
    // An unsplit box 0 alone.
    TrnChunkBoxBuildLeaves(&c->boxMap);
    // Triangulating and modelling each assert their own flag and consume it, so the test raises it
    // by hand before each call.
    c->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    TrnChunkTriangulate(f.terrain, c);
    c->flags |= CHUNK_FLAG_AWAITING_MODELING;
    TrnChunkModel(c);
    ASSERT_EQ(c->indexCount, 6u);
    EXPECT_EQ(std::vector<uint16_t>(c->indices, c->indices + 6), (std::vector<uint16_t>{1, 2, 0, 3, 0, 2}));
    EXPECT_EQ(c->vertexCount, 4u);
    // An empty leaf walk: no indices, vertex count 1.
    TrnChainFill(&c->boxMap.leaves, nullptr, 0);
    c->flags |= CHUNK_FLAG_AWAITING_MODELING;
    TrnChunkModel(c);
    EXPECT_EQ(c->indexCount, 0u);
    EXPECT_EQ(c->vertexCount, 1u);
    // Level 0 at a low quality: every cell, 6144 indices over all 1089 vertices; full detail: none.
    c->flags |= CHUNK_FLAG_NEAREST | CHUNK_FLAG_AWAITING_TRIANGULATION;
    TrnChunkBoxFill(&c->boxMap);
    TrnChunkTriangulate(f.terrain, c);
    c->flags |= CHUNK_FLAG_AWAITING_MODELING;
    TrnChunkModel(c);
    // 32 x 32 single-cell leaves, each giving two triangles: 1024 x 6 = 6144 indices over 33 x 33
    // = 1089 points.
    EXPECT_EQ(c->boxMap.leaves.count, 1024u);
    EXPECT_EQ(c->indexCount, 6144u);
    EXPECT_EQ(c->vertexCount, 1089u);
    c->flags |= CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_AWAITING_MODELING;
    TrnChunkModel(c);
    EXPECT_EQ(c->indexCount, 4096u);
    EXPECT_EQ(c->indices, nullptr);
    EXPECT_ASSERT(TrnChunkModel(c), "FlagTest(CHUNK_FLAG_AWAITING_MODELING)");
    EXPECT_ASSERT(TrnChunkTriangulate(f.terrain, c), "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
}

TEST(TrnChunkTri, PhasesChargeTheirCosts) {
    TriFixture f(3);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            f.Build(x, y);
    // Equal flat neighbours: every chunk one box; the phase goes 0 -> 2 without messages after the first.
    const Vec3 far{-50000.0f, 4608.0f, -1000.0f};
    f.Settle(far, 2);
    ExpectWatertight(f, "flat");
    TrnChunk* c = TrnChunkFind(&f.terrain->chunkGrid, 1, 1);
    // Queuing a chunk by hand takes both the flag, which TrnChunkTriangulate asserts, and the list
    // entry, which the task walks.
    c->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    f.terrain->update.triangulateList.Add(TrnCoord{1, 1});
    // Cost (1 x 1433 + 204800) >> 10 = 201: 200 units wait.
    int32_t allowance = 200;
    // Work that costs more than the allowance is not started: nothing is charged and the phase
    // stays. That it is still the triangulate phase also shows that the finished Settle left it
    // back at the start.
    EXPECT_EQ(TrnUpdateDecimateTask(f.terrain, &f.phase, &allowance), 0u);
    EXPECT_EQ(allowance, 200);
    EXPECT_EQ(f.phase, TRN_DECIMATE_TRIANGULATE);
    // Its neighbours' edges agree: no message, phase 0 goes straight to 2, and only the chunk
    // itself is modelled (1 + 100).
    allowance = 201 + 101;
    EXPECT_EQ(TrnUpdateDecimateTask(f.terrain, &f.phase, &allowance), 1u);
    EXPECT_EQ(allowance, 0);
}

// The points of a chunk's side in a direction (bit i for point i along it) its triangles use.
uint64_t SideVertices(const TrnChunk* c, uint32_t direction) {
    // A side has 33 points, 0 to 32, one more than 32 bits can hold.
    uint64_t bits = 0;
    const int32_t gx = int32_t(c->coordX) * 32, gy = int32_t(c->coordY) * 32;
    for (const Tri& t : ChunkTriangles(c))
        for (const auto& v : t.v) {
            const int32_t x = v[0] - gx, y = v[1] - gy;
            // Directions run left, right, up, down. The first two sides are measured along y and
            // the others along x, so a corner point counts for both sides that meet there.
            const bool on[4] = {x == 0, x == 32, y == 0, y == 32};
            if (on[direction])
                bits |= uint64_t(1) << (direction < 2 ? y : x);
        }
    return bits;
}

TEST(TrnChunkTri, ARemovedSplitRelistsTheNeighbourInTheSamePhase) {
    TriFixture f(2);
    TrnChunk* a = f.Build(0, 0);
    TrnChunk* b = f.Build(1, 0);
    f.Build(0, 1);
    f.Build(1, 1);
    // A's upper right box stays whole beside finer boxes below it: cutting its lower side into
    // quarters splits its triangles out to its right side, which B has to take.
    memset(a->m_errorField, 0, TRN_SPLIT_BOXES);
    // The children of box b are 4 b + 1 to 4 b + 4, so this splits the chunk, its lower right box
    // 4 and that box's two upper children. The leaves along the lower side of box 2 are then 4
    // cells wide against its 16. An error of 200 splits at any distance, and it is set after
    // Build, which computes the errors itself.
    for (uint32_t box : {0u, 4u, 17u, 18u})
        a->m_errorField[box] = 200;
    const Vec3 far{-50000.0f, 3072.0f, -1000.0f};
    f.Settle(far, 2);
    ExpectWatertight(f, "fine side");
    ASSERT_GT(a->splitLists[1].m_count, 0u);
    // Bit 0 is B's left side: it records that B has applied splits sent by A.
    EXPECT_EQ(b->edgeBits & 0x1, 0x1);
    // The two end points, which are all that an uncut side uses.
    const uint64_t corners = (uint64_t(1) << 0) | (uint64_t(1) << 32);
    EXPECT_NE(SideVertices(b, 0), corners);
    // B starts again alone: it asks A to send its splits again, and the sides meet once more.
    b->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    TrnChunkTriangulate(f.terrain, b);
    TrnChunkRequestSplits(f.terrain, b);
    // Bit 1 is A's right side, the one facing B.
    EXPECT_EQ(a->m_splitsToBeSent, 0x2);
    uint32_t fromA = 0;
    // Other neighbours of B may be listed too, so only A's entry towards B is counted; exactly one
    // means it was not queued twice.
    for (const TrnStitch& s : f.terrain->update.stitchList)
        fromA += s.x == 0 && s.y == 0 && s.direction == 1;
    EXPECT_EQ(fromA, 1u);
    b->flags |= CHUNK_FLAG_AWAITING_MODELING;
    // The task is entered at the stitch phase because B was triangulated by hand above, so B has
    // to be put on the model list by hand as well.
    f.terrain->update.modelList.Add(TrnCoord{1, 0});
    f.phase = TRN_DECIMATE_STITCH;
    int32_t allowance = 1 << 30;
    ASSERT_EQ(TrnUpdateDecimateTask(f.terrain, &f.phase, &allowance), 1u);
    EXPECT_EQ(a->m_splitsToBeSent, 0);
    ExpectWatertight(f, "asked again");
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            TrnChunkFind(&f.terrain->chunkGrid, x, y)->flags &= ~CHUNK_FLAG_AWAITING_INSTALL;
    f.terrain->update.installList.Clear();
    // A alone goes back to one box: B applied splits no longer asked for and starts again.
    TrnChunkBoxClear(&a->boxMap);
    // Predecimation is not run again, so A's errors of 200 do not split the cleared box map.
    a->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    TrnChunkTriangulate(f.terrain, a);
    EXPECT_EQ(a->splitLists[1].m_count, 0u);
    EXPECT_EQ(b->edgeBits & 0x1, 0);
    ASSERT_GE(f.terrain->update.triangulateList.Count(), 1u);
    // Triangulating A is enough to withdraw its splits and queue B; the test itself does not touch
    // B here.
    EXPECT_TRUE(b->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION));
    allowance = 1 << 30;
    f.phase = TRN_DECIMATE_TRIANGULATE;
    ASSERT_EQ(TrnUpdateDecimateTask(f.terrain, &f.phase, &allowance), 1u);
    EXPECT_EQ(SideVertices(b, 0), corners);
    f.terrain->update.installList.Clear();
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            TrnChunkFind(&f.terrain->chunkGrid, x, y)->flags &= ~CHUNK_FLAG_AWAITING_INSTALL;
}

TEST(TrnChunkTri, SurfaceIsWatertightOverFractalHeights) {
    std::mt19937 rng(17);
    for (uint32_t seed : {1u, 2u}) {
        Testing::TestImage image;
        const std::string args = "-seed " + std::to_string(seed) + " plasma:fractal";
        ASSERT_TRUE(
            Testing::MakeTestImage(Testing::TestImageSpec{"plasma", args.c_str(), false}, 161, 161, &image));
        for (float factor : {1.0f, 10.0f}) {
            // A fresh terrain for each factor, so no box maps or splits carry over from the other
            // one. Within a factor they do carry over, and each step starts from the surface the
            // last one left.
            TriFixture f(5);
            for (uint32_t y = 0; y <= 160; ++y)
                for (uint32_t x = 0; x <= 160; ++x) {
                    const uint32_t p = image.argb[y * 161 + x];
                    // Sums two colour channels, giving heights from 0 down to -12 x 510 = -6120.
                    f.terrain->mapMgr.heightGrid.Cell(x, y) =
                        -12.0f * float((p >> 16 & 0xFF) + (p >> 8 & 0xFF));
                }
            for (uint32_t y = 0; y < 5; ++y)
                for (uint32_t x = 0; x < 5; ++x)
                    f.Build(x, y);
            // No terrain is passed, so none is asked to reevaluate; Settle works out the level of
            // every built chunk anyway.
            TrnSetLodFactor(nullptr, factor);
            // The terrain is 5 x 3072 = 15360 units wide, so some cameras can stand outside it.
            std::uniform_real_distribution<float> pos(-3000.0f, 18000.0f), height(-9000.0f, -500.0f);
            for (uint32_t step = 0; step < 12; ++step) {
                const Vec3 camera{pos(rng), pos(rng), height(rng)};
                // Cycles through 0 to 4, so full detail becomes possible at 2 and is withdrawn
                // again when 4 wraps to 0.
                const uint32_t quality = step % 5;
                f.Settle(camera, quality);
                const std::string what = "seed " + std::to_string(seed) + " factor " +
                                         std::to_string(factor) + " step " + std::to_string(step);
                ExpectWatertight(f, what.c_str());
                // A failed ASSERT in a helper returns only from that helper, so the test has to
                // stop itself.
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// The whole pipeline: window, task loop and flush, over a fractal heightfield.
TEST(TrnChunkTri, SurfaceIsWatertightThroughTheTaskLoop) {
    Testing::TestImage image;
    ASSERT_TRUE(Testing::MakeTestImage(Testing::TestImageSpec{"plasma", "-seed 3 plasma:fractal", false}, 257,
                                       257, &image));
    std::mt19937 rng(23);
    for (float factor : {1.0f, 10.0f}) {
        TriFixture f(8);
        for (uint32_t y = 0; y <= 256; ++y)
            for (uint32_t x = 0; x <= 256; ++x) {
                const uint32_t p = image.argb[y * 257 + x];
                f.terrain->mapMgr.heightGrid.Cell(x, y) = -10.0f * float((p >> 8 & 0xFF) + (p & 0xFF));
            }
        // No chunk is built by hand here; the view update and its tasks build those in the window.
        f.terrain->update.viewRadius = 3;
        TrnSetLodFactor(f.terrain, factor);
        std::uniform_real_distribution<float> pos(0.0f, 8 * 3072.0f), height(-9000.0f, -500.0f);
        for (uint32_t step = 0; step < 8; ++step) {
            TrnSetPref(2, step % 5);
            TrnApplyPrefs(f.terrain);
            const Vec3 camera{pos(rng), pos(rng), height(rng)};
            TrnUpdateView(f.terrain, camera, nullptr, 1);
            // The limit turns a queue that does not drain into a failure below instead of an
            // endless loop.
            for (uint32_t i = 0; i < 100 && f.terrain->tasks.taskCount; ++i)
                TrnUpdateFlush(f.terrain);
            ASSERT_EQ(f.terrain->tasks.taskCount, 0u);
            TrnUpdateRun(f.terrain, 5000);  // key 0: the last generation installs
            const std::string what = "factor " + std::to_string(factor) + " step " + std::to_string(step);
            ExpectWatertight(f, what.c_str());
            if (HasFatalFailure())
                return;
            // Every built chunk has its model, drawn at the geometry's detail.
            TArray<HGrModel> models;
            TrnCollectModels(f.terrain, 0, &models);
            EXPECT_GT(models.Count(), 0u) << what;
            // ExpectWatertight skips chunks that are not built, so this loop is what demands that
            // the whole view rectangle is there. Its upper bounds are exclusive.
            const TrnChunkRect& r = f.terrain->update.viewRect;
            for (uint32_t y = r.y0; y < r.y1; ++y)
                for (uint32_t x = r.x0; x < r.x1; ++x) {
                    const TrnChunk* c = TrnChunkFind(&f.terrain->chunkGrid, x, y);
                    ASSERT_TRUE(c && c->FlagTest(CHUNK_FLAG_BUILT)) << what;
                    EXPECT_TRUE(c->handles[TRN_SLOT_MODEL]) << what;
                    EXPECT_EQ(c->FlagTest(CHUNK_FLAG_MODEL_FULL_DETAIL), c->FlagTest(CHUNK_FLAG_FULL_DETAIL))
                        << what;
                    EXPECT_FALSE(c->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) << what;
                }
        }
    }
    // The preference is set without a terrain and so outlives the fixture; it is put back to 2 for
    // later tests.
    TrnSetPref(2, 2);
}

}  // namespace
