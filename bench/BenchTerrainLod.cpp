// Settling a 25 x 25-chunk window over fractal heights (level-of-detail factor 10) beside
// meshoptimizer simplifying each chunk's 33 x 33 grid to the same triangle count. Prints the ratio,
// both largest height errors at the grid samples and the time per 1000 work units.
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnChunkLod.h"
#include "Engine/Map/Terrain/TrnChunkTri.h"
#include "Engine/Map/Terrain/TrnTable.h"
#include "Testing/TestImages.h"
#include "bench/BenchRatio.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Compares the terrain's level-of-detail work with meshoptimizer on the same heights, 800 cells
// and so 801 samples a side. Prepare has to run before the benchmarks: it settles one terrain and
// records how many triangles each chunk got, and the peer takes those counts as its targets.
// Settle drives the whole update, while the geometry benchmark settles untimed and then times only
// the rebuilding of the chunks' triangles.
constexpr uint32_t CHUNKS = 25, CELLS = CHUNKS * 32;

// The constructor fills only heights; triangles stays empty until Prepare appends one count per
// chunk, row by row.
struct LodData {
    std::vector<float> heights;       // (CELLS + 1)^2
    std::vector<uint32_t> triangles;  // per chunk, what ours drew
    LodData() {
        Testing::TestImage image;
        Testing::MakeTestImage(Testing::TestImageSpec{"plasma", "-seed 4 plasma:fractal", false}, CELLS + 1,
                               CELLS + 1, &image);
        heights.resize(size_t(CELLS + 1) * (CELLS + 1));
        // Adds the two lowest bytes of each pixel and scales the sum by -12, so heights run from 0
        // to -6120; bytes of 200 and 100 give -3600.
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = -12.0f * float((image.argb[i] >> 8 & 0xFF) + (image.argb[i] & 0xFF));
    }
    float H(uint32_t x, uint32_t y) const { return heights[size_t(y) * (CELLS + 1) + x]; }
};

const LodData& Data() {
    static const LodData s_data;
    return s_data;
}

// Returns a terrain that the caller must release with TrnDestroy. Heights go straight into the
// grid, and both loops include CELLS because 800 cells have 801 sample lines.
CTerrain* MakeTerrain(const LodData& data) {
    CTerrain* terrain = TrnCreateEmpty(Rect{0, 0, 3072.0f * CHUNKS, 3072.0f * CHUNKS}, 0);
    for (uint32_t y = 0; y <= CELLS; ++y)
        for (uint32_t x = 0; x <= CELLS; ++x)
            terrain->mapMgr.heightGrid.Cell(x, y) = data.H(x, y);
    // The camera stands over chunk 12 of 0 to 24, so 12 chunks to each side take in the whole
    // window.
    terrain->update.viewRadius = 12;
    TrnSetLodFactor(terrain, 10.0f);
    return terrain;
}

void Settle(CTerrain* terrain) {
    const Vec3 camera{3072.0f * CHUNKS / 2, 3072.0f * CHUNKS / 2, -3000.0f};
    TrnUpdateView(terrain, camera, nullptr, 1);
    // Flushes until no task is left, with a cap of 1000 rounds so that a queue that never empties
    // cannot hang the program.
    for (uint32_t i = 0; i < 1000 && terrain->tasks.taskCount; ++i)
        TrnUpdateFlush(terrain);
    TrnUpdateRun(terrain, 5000);
}

// Height of a triangle list at a grid point inside it (barycentric), or NAN.
float SurfaceAt(const std::vector<uint32_t>& tris, const float* pos, float px, float py) {
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        const float* a = pos + 3 * tris[i];
        const float* b = pos + 3 * tris[i + 1];
        const float* c = pos + 3 * tris[i + 2];
        // d is twice the signed area, so dividing by it makes the weights independent of winding.
        // For corners (0,0), (1,0), (0,1) with heights 0, 4, 8, the point (0.5, 0.5) gets weights
        // 0, 0.5, 0.5 and height 6. A triangle without area gives infinite or NAN weights, which
        // fail the test below.
        const float d = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
        const float l1 = ((b[1] - c[1]) * (px - c[0]) + (c[0] - b[0]) * (py - c[1])) / d;
        const float l2 = ((c[1] - a[1]) * (px - c[0]) + (a[0] - c[0]) * (py - c[1])) / d;
        const float l3 = 1.0f - l1 - l2;
        // Samples often lie exactly on an edge or corner, where rounding can push a weight just
        // below zero; the tolerance still accepts them.
        if (l1 >= -1e-5f && l2 >= -1e-5f && l3 >= -1e-5f)
            return l1 * a[2] + l2 * b[2] + l3 * c[2];
    }
    return NAN;
}

float LargestError(const std::vector<uint32_t>& tris, const std::vector<float>& pos) {
    float worst = 0.0f;
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x) {
            const float* p = &pos[3 * (y * 33 + x)];
            // The argument order matters: for a sample that no triangle covers the error is NAN,
            // and std::max then keeps its first argument, worst.
            worst = std::max(worst, std::fabs(SurfaceAt(tris, pos.data(), p[0], p[1]) - p[2]));
        }
    return worst;
}

// Gives the chunk's 33 x 33 = 1089 vertices row by row, the order that GridIndices and Prepare
// index into. Border samples are shared with the neighbouring chunks.
std::vector<float> GridPositions(const LodData& data, uint32_t cx, uint32_t cy) {
    std::vector<float> pos;
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x) {
            pos.push_back(float(x));
            pos.push_back(float(y));
            pos.push_back(data.H(cx * 32 + x, cy * 32 + y) / 96.0f);  // cells as units
        }
    return pos;
}

std::vector<uint32_t> GridIndices() {
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // Splits each cell along the diagonal from a + 1 to a + 33. Cell (2, 1) has a = 35 and
            // gives 35, 36, 68 and 68, 36, 69; the whole grid has 2048 triangles.
            const uint32_t a = y * 33 + x;
            out.insert(out.end(), {a, a + 1, a + 33, a + 33, a + 1, a + 34});
        }
    return out;
}

void TerrainLodSettle_Ours(benchmark::State& state) {
    const LodData& data = Data();
    uint64_t units = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CTerrain* terrain = MakeTerrain(data);
        state.ResumeTiming();
        Settle(terrain);
        state.PauseTiming();
        // Read before the terrain is destroyed. The counter below takes the average per iteration,
        // which the rate flag multiplies back by the iterations and divides by the time; the
        // invert flag turns that into time per 1000 units.
        units += terrain->update.unitsSpent;
        TrnDestroy(terrain);
        state.ResumeTiming();
    }
    // Seconds per 1000 units charged by the task loop.
    state.counters["s_per_1000_units"] =
        benchmark::Counter(double(units) / 1000.0 / double(state.iterations()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The level-of-detail share of a settle alone (box errors, predecimation, triangulation, stitching
// and index buffers of every chunk, light maps and textures left out), for the same peer.
void TerrainLodGeometry_Ours(benchmark::State& state) {
    const LodData& data = Data();
    const Vec3 camera{3072.0f * CHUNKS / 2, 3072.0f * CHUNKS / 2, -3000.0f};
    for (auto _ : state) {
        state.PauseTiming();
        CTerrain* terrain = MakeTerrain(data);
        // Settled outside the timing, so that every chunk is present when the loop below looks it
        // up and uses it unchecked.
        Settle(terrain);
        state.ResumeTiming();
        TrnUpdateState& u = terrain->update;
        for (uint32_t cy = 0; cy < CHUNKS; ++cy)
            for (uint32_t cx = 0; cx < CHUNKS; ++cx) {
                TrnChunk* c = TrnChunkFind(&terrain->chunkGrid, cx, cy);
                TrnChunkComputeBoxErrors(terrain, c);
                c->flags |= CHUNK_FLAG_GEOMETRY_CHANGED;
                TrnChunkPredecimate(c, camera, &u.triangulateList);
            }
        // The task is called just once, with no loop to resume it, hence the very large allowance
        // of 1 << 30, which still fits in int32_t.
        uint32_t phase = TRN_DECIMATE_TRIANGULATE;
        int32_t allowance = 1 << 30;
        benchmark::DoNotOptimize(TrnUpdateDecimateTask(terrain, &phase, &allowance));
        state.PauseTiming();
        // Nothing is installed here, so the waiting flags and the list are cleared together,
        // untimed, before the terrain is destroyed.
        for (const TrnCoord& k : u.installList)
            TrnChunkFind(&terrain->chunkGrid, k.x, k.y)->flags &= ~CHUNK_FLAG_AWAITING_INSTALL;
        u.installList.Clear();
        TrnDestroy(terrain);
        state.ResumeTiming();
    }
}

void TerrainLodSettle_Peer(benchmark::State& state) {
    const LodData& data = Data();
    const std::vector<uint32_t> grid = GridIndices();
    std::vector<std::vector<float>> positions;
    // The nesting must match the one in Prepare, since positions[k] and data.triangles[k] have to
    // mean the same chunk: k = cy * 25 + cx.
    for (uint32_t cy = 0; cy < CHUNKS; ++cy)
        for (uint32_t cx = 0; cx < CHUNKS; ++cx)
            positions.push_back(GridPositions(data, cx, cy));
    // Sized for the full grid, because meshopt_simplify may need room for as many indices as it
    // was given.
    std::vector<uint32_t> out(grid.size());
    for (auto _ : state)
        for (size_t k = 0; k < positions.size(); ++k) {
            // The target is an index count, three per triangle. The error limit of 1.0 is relative
            // to the mesh's extent, so in practice the count decides where simplifying stops.
            const size_t n = meshopt_simplify(out.data(), grid.data(), grid.size(), positions[k].data(), 1089,
                                              3 * sizeof(float), data.triangles[k] * 3, 1.0f);
            benchmark::DoNotOptimize(n);
        }
}

// Runs ours once to learn each chunk's triangle count and both surfaces' largest errors.
void Prepare() {
    LodData& data = const_cast<LodData&>(Data());
    CTerrain* terrain = MakeTerrain(data);
    Settle(terrain);
    const std::vector<uint32_t> grid = GridIndices();
    float oursWorst = 0.0f, peerWorst = 0.0f;
    for (uint32_t cy = 0; cy < CHUNKS; ++cy)
        for (uint32_t cx = 0; cx < CHUNKS; ++cx) {
            const TrnChunk* c = TrnChunkFind(&terrain->chunkGrid, cx, cy);
            std::vector<uint32_t> ours;
            // A full-detail chunk is drawn as the plain grid, so its triangles are not gathered
            // from the leaf boxes.
            if (c->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
                ours = grid;
            } else {
                uint16_t buffer[TRN_QUAD_INDEX_COUNT];
                TrnChainWalk(&c->boxMap.leaves, [&](uint16_t box) {
                    const uint32_t n = TrnChunkEmitBox(&c->boxMap, box, buffer);
                    for (uint32_t i = 0; i < n; ++i) {
                        // Box indices follow the terrain's own vertex order; s_vertexOrder turns
                        // each into a grid point, and that into a row-by-row index. Point x = 5, y
                        // = 2 becomes 2 * 33 + 5 = 71.
                        const TrnGridPoint p = s_vertexOrder[buffer[i]];
                        ours.push_back(p.y * 33u + p.x);
                    }
                });
            }
            data.triangles.push_back(uint32_t(ours.size() / 3));
            const std::vector<float> pos = GridPositions(data, cx, cy);
            std::vector<uint32_t> peer(grid.size());
            peer.resize(meshopt_simplify(peer.data(), grid.data(), grid.size(), pos.data(), 1089,
                                         3 * sizeof(float), ours.size(), 1.0f));
            // GridPositions divided the heights by 96, so the errors are multiplied back into
            // world units.
            oursWorst = std::max(oursWorst, LargestError(ours, pos) * 96.0f);
            peerWorst = std::max(peerWorst, LargestError(peer, pos) * 96.0f);
        }
    uint32_t total = 0;
    for (uint32_t t : data.triangles)
        total += t;
    std::printf("%u triangles in %u chunks; largest height error: ours %.1f, meshoptimizer %.1f units\n",
                total, CHUNKS * CHUNKS, double(oursWorst), double(peerWorst));
    TrnDestroy(terrain);
}

// The same peer under a second name, so that the geometry benchmark has a counterpart too.
void TerrainLodGeometry_Peer(benchmark::State& state) {
    TerrainLodSettle_Peer(state);
}

BENCHMARK(TerrainLodSettle_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(TerrainLodSettle_Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(TerrainLodGeometry_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(TerrainLodGeometry_Peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come first: the peer reads a triangle count for every chunk, and the list is empty
    // until this has run.
    Prepare();
    return BenchRunWithRatios(argc, argv);
}
