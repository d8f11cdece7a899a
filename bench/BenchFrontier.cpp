// The frontier world's border trace (raster cell 25, the working falloff) beside GDAL's contour
// generator at level 0 over the same sampled grid. Two pairs: the trace alone over samples taken
// beforehand, and sampling plus trace as the map view does it on every rebuild.
#include "BenchRatio.h"
#include "Game/Ui/Game/Map/GmMapFrontier.h"
#include "Game/Ui/Game/Map/Tests/GmMapFixture.h"

#include <gdal_alg.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr uint32_t MAPS = 48;
constexpr uint32_t FIRST_MAP = 100;
constexpr float MAP_WIDTH = 6000.0f;  // world-map pixels the frontier world's icons spread over
constexpr float MAP_HEIGHT = 4000.0f;

// Where no map's influence reaches the sample is exactly 0, which ours never counts as a crossing;
// the peer would take it as just above the level and ring every such area, so it gets those
// samples as no-data instead.
constexpr double PEER_NO_DATA = 2.0;

double PeerValue(float value) {
    return value == 0.0f ? PEER_NO_DATA : value;
}

// The frontier world's maps: icons scattered over the map, the two sides split by a winding line,
// as the map rows give them.
struct BenchFrontierWorld {
    GmMapTesting::WorldScope scope;
    GmMapFrontier frontier;
    Rect bounds{};
    uint32_t dims[2]{};
    std::vector<FrontierSample> samples;  // row-major, dims[0] x dims[1]
    std::vector<double> values;           // the same samples' values for the peer
    uint32_t crossings = 0;               // ours, over the whole grid

    BenchFrontierWorld() {
        std::mt19937 random(129);
        std::uniform_real_distribution<float> x(200.0f, MAP_WIDTH), y(200.0f, MAP_HEIGHT);
        for (uint32_t i = 0; i < MAPS; ++i) {
            const uint32_t id = FIRST_MAP + i;
            const float px = x(random), py = y(random);
            scope->AddToWorld(id, GM_MAP_FRONTIER_WORLD);
            ConstMission& row = scope->Row(id);
            row.mapX = (uint32_t)px;
            row.mapY = (uint32_t)py;
            row.value11 = px + 600.0f * std::sin(py / 900.0f) < MAP_WIDTH * 0.5f ? 0 : 1;
        }
        frontier.SetUpForWorld(GM_MAP_FRONTIER_WORLD);
        frontier.CalculateRasterBounds(&bounds, dims);
        const float cell = frontier.CellSize();
        samples.resize(size_t(dims[0]) * dims[1]);
        values.resize(samples.size());
        for (uint32_t j = 0; j < dims[1]; ++j)
            for (uint32_t i = 0; i < dims[0]; ++i) {
                const size_t at = size_t(j) * dims[0] + i;
                samples[at] =
                    frontier.Sample(0, {bounds.x0 + float(i + 1) * cell, bounds.y0 + float(j + 1) * cell});
                values[at] = PeerValue(samples[at].value);
            }
        FrontierInterceptPool pool;
        TArray<FrontierIntercept*> hooks;
        frontier.TraceChains(0, bounds, dims, &pool, &hooks);
        crossings = pool.Count();
    }
};

struct PeerCount {
    uint32_t lines = 0;
    uint32_t points = 0;
};

CPLErr CountContour(double, int points, double*, double*, void* data) {
    PeerCount* count = static_cast<PeerCount*>(data);
    ++count->lines;
    count->points += (uint32_t)points;
    return CE_None;
}

// Level 0 only: the interval is wider than the samples' range (-1, 1).
PeerCount PeerTrace(const BenchFrontierWorld& w, const double* values, std::vector<double>* line) {
    PeerCount count;
    GDALContourGeneratorH cg =
        GDAL_CG_Create((int)w.dims[0], (int)w.dims[1], TRUE, PEER_NO_DATA, 10.0, 0.0, CountContour, &count);
    for (uint32_t j = 0; j < w.dims[1]; ++j) {
        line->assign(values + size_t(j) * w.dims[0], values + size_t(j + 1) * w.dims[0]);
        GDAL_CG_FeedLine(cg, line->data());
    }
    GDAL_CG_Destroy(cg);
    return count;
}

std::unique_ptr<BenchFrontierWorld> s_world;

BenchFrontierWorld& World() {
    if (!s_world) {
        s_world = std::make_unique<BenchFrontierWorld>();
        std::vector<double> line;
        const PeerCount peer = PeerTrace(*s_world, s_world->values.data(), &line);
        std::printf(
            "frontier world: %u maps, grid %u x %u at cell %g; ours %u crossings, peer %u lines of %u "
            "points\n",
            s_world->frontier.ControlPointCount(), s_world->dims[0], s_world->dims[1],
            s_world->frontier.CellSize(), s_world->crossings, peer.lines, peer.points);
    }
    return *s_world;
}

void Trace_Ours(benchmark::State& state) {
    BenchFrontierWorld& w = World();
    const float cell = w.frontier.CellSize();
    const FrontierSampler read = [&w, cell](const Vec2& p) {
        const uint32_t i = (uint32_t)std::lround((p.x - w.bounds.x0) / cell) - 1;
        const uint32_t j = (uint32_t)std::lround((p.y - w.bounds.y0) / cell) - 1;
        return w.samples[size_t(j) * w.dims[0] + i];
    };
    for (auto _ : state) {
        FrontierInterceptPool pool;
        TArray<FrontierIntercept*> hooks;
        GmMapFrontierTraceSamples(w.bounds, w.dims, cell, read, &pool, &hooks);
        benchmark::DoNotOptimize(hooks.Count());
    }
}

void Trace_Peer(benchmark::State& state) {
    BenchFrontierWorld& w = World();
    std::vector<double> line;
    for (auto _ : state) {
        const PeerCount count = PeerTrace(w, w.values.data(), &line);
        benchmark::DoNotOptimize(count.points);
    }
}

void SampleAndTrace_Ours(benchmark::State& state) {
    BenchFrontierWorld& w = World();
    for (auto _ : state) {
        FrontierInterceptPool pool;
        TArray<FrontierIntercept*> hooks;
        w.frontier.TraceChains(0, w.bounds, w.dims, &pool, &hooks);
        benchmark::DoNotOptimize(hooks.Count());
    }
}

void SampleAndTrace_Peer(benchmark::State& state) {
    BenchFrontierWorld& w = World();
    const float cell = w.frontier.CellSize();
    std::vector<double> values(w.values.size());
    std::vector<double> line;
    for (auto _ : state) {
        for (uint32_t j = 0; j < w.dims[1]; ++j)
            for (uint32_t i = 0; i < w.dims[0]; ++i)
                values[size_t(j) * w.dims[0] + i] = PeerValue(
                    w.frontier
                        .Sample(0, {w.bounds.x0 + float(i + 1) * cell, w.bounds.y0 + float(j + 1) * cell})
                        .value);
        const PeerCount count = PeerTrace(w, values.data(), &line);
        benchmark::DoNotOptimize(count.points);
    }
}

BENCHMARK(Trace_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(Trace_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(SampleAndTrace_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(SampleAndTrace_Peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv, [] { s_world.reset(); });
}
