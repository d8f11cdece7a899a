// Halving a 50,000-triangle height field: our adjacency and reduction to a triangle count beside
// meshoptimizer's simplifier to the same index count. Besides the time ratio it prints each
// result's mean vertical distance from the full surface, measured at every input vertex.
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MeshReduce.h"
#include "bench/BenchRatio.h"

#include <meshoptimizer.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// One height field, built on first use, feeds both reducers: ours reads its 16-bit indices, the
// peer the same triangles in 32 bits. ReduceOurs builds the adjacency and then reduces with it,
// while ReducePeer makes a single call; both return plain index lists into the unchanged vertices.
// The benches time these calls, and main then repeats each once, untimed, to count triangles and
// have MeanDistance compare the results with the full surface.
constexpr uint32_t SIDE = 159;  // 159 x 158 quads: 50,244 triangles

// Positions are three packed floats, 12 bytes a vertex, and grid point (x, y) is vertex y * SIDE +
// x. The 25,281 vertices fit 16-bit indices.
struct Surface {
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> indices32;
};

// The height depends on x and y alone, so the surface never folds over itself and a vertical
// distance is well defined. A broad wave of height 3 carries a finer ripple of 0.5.
float Height(float x, float y) {
    return 3.0f * std::sin(x * 0.11f) * std::cos(y * 0.07f) + 0.5f * std::sin(x * 0.9f + y * 0.4f);
}

// Built by the first caller and constant afterwards. The benches fetch it before their loops so
// that the building is not timed.
const Surface& TheSurface() {
    static const Surface s = [] {
        Surface out;
        for (uint32_t y = 0; y < SIDE; ++y)
            for (uint32_t x = 0; x < SIDE; ++x)
                out.positions.insert(out.positions.end(), {float(x), float(y), Height(float(x), float(y))});
        for (uint32_t y = 0; y + 1 < SIDE; ++y)
            for (uint32_t x = 0; x + 1 < SIDE - 1; ++x) {
                // For the first quad a, b, c, d are 0, 1, 160 and 159, giving triangles 0 1 160
                // and 0 160 159. They share the diagonal a-c and wind the same way.
                const uint16_t a = uint16_t(y * SIDE + x), b = uint16_t(a + 1), c = uint16_t(a + SIDE + 1),
                               d = uint16_t(a + SIDE);
                for (uint16_t i : {a, b, c, a, c, d}) {
                    out.indices.push_back(i);
                    out.indices32.push_back(i);
                }
            }
        return out;
    }();
    return s;
}

// The target counts triangles: a third of the indices is all of them, so a sixth is half. The
// adjacency is rebuilt in each call and is thus part of the measured time.
std::vector<uint32_t> ReduceOurs(uint32_t target = uint32_t(TheSurface().indices.size() / 6)) {
    const Surface& s = TheSurface();
    MeshAdjacency adj;
    MeshReduceAdjacency(12, SIDE * SIDE, s.positions.data(), uint32_t(s.indices.size()), s.indices.data(),
                        0.1f, &adj);
    TArray<uint16_t> out;
    MeshReduceToCount(GR_FVF_POSITION, SIDE * SIDE, s.positions.data(), uint32_t(s.indices.size()),
                      s.indices.data(), 0, nullptr, adj, target, 100.0f, 100.0f, &out);
    return std::vector<uint32_t>(out.begin(), out.end());
}

std::vector<uint32_t> ReducePeer() {
    const Surface& s = TheSurface();
    // The simplifier may need room for the full input index count while it works, so the output
    // starts at that size and is cut to the returned count.
    std::vector<uint32_t> out(s.indices32.size());
    out.resize(meshopt_simplify(out.data(), s.indices32.data(), s.indices32.size(), s.positions.data(),
                                SIDE * SIDE, 12, s.indices32.size() / 2, 1.0f, 0, nullptr));
    return out;
}

// The mean |z| difference between the full surface and the reduced triangles over every grid point
// that a reduced triangle covers; the share of points covered goes with it.
void MeanDistance(const std::vector<uint32_t>& indices, double* mean, double* covered) {
    const Surface& s = TheSurface();
    // Real errors are never negative, so -1 marks the points that no triangle has covered.
    std::vector<double> error(SIDE * SIDE, -1.0);
    for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
        const float* p[3] = {&s.positions[indices[t] * 3], &s.positions[indices[t + 1] * 3],
                             &s.positions[indices[t + 2] * 3]};
        // Reduced triangles still use the original vertices, whose x and y are whole numbers, so
        // converting these bounds to int loses nothing.
        const float x0 = std::fmin(p[0][0], std::fmin(p[1][0], p[2][0]));
        const float x1 = std::fmax(p[0][0], std::fmax(p[1][0], p[2][0]));
        const float y0 = std::fmin(p[0][1], std::fmin(p[1][1], p[2][1]));
        const float y1 = std::fmax(p[0][1], std::fmax(p[1][1], p[2][1]));
        // Twice the signed area seen from above. Zero means that the triangle covers no area in x
        // and y, and the divisions below would fail.
        const double det =
            double(p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - double(p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
        if (det == 0)
            continue;
        for (int y = int(y0); y <= int(y1); ++y)
            for (int x = int(x0); x <= int(x1); ++x) {
                // u and v are the weights of the second and third corner. For corners (0,0),
                // (2,0), (0,2) det is 4, and point (1,1) gets u = v = 0.5, on the far edge.
                // Dividing by the signed det makes either winding work.
                const double u =
                    ((x - p[0][0]) * double(p[2][1] - p[0][1]) - (y - p[0][1]) * double(p[2][0] - p[0][0])) /
                    det;
                const double v =
                    ((y - p[0][1]) * double(p[1][0] - p[0][0]) - (x - p[0][0]) * double(p[1][1] - p[0][1])) /
                    det;
                // The small tolerance keeps points on an edge, which rounding could otherwise push
                // out of both neighbouring triangles.
                if (u < -1e-9 || v < -1e-9 || u + v > 1 + 1e-9)
                    continue;
                const double z = p[0][2] + u * (p[1][2] - p[0][2]) + v * (p[2][2] - p[0][2]);
                // A point that several triangles cover keeps the value of the last one; on a
                // shared edge they agree up to rounding.
                error[size_t(y) * SIDE + size_t(x)] =
                    std::fabs(z - s.positions[(size_t(y) * SIDE + size_t(x)) * 3 + 2]);
            }
    }
    double sum = 0;
    size_t count = 0;
    for (double e : error)
        if (e >= 0) {
            sum += e;
            ++count;
        }
    *mean = count ? sum / double(count) : 0;
    *covered = double(count) / double(error.size());
}

void BM_Reduce_Ours(benchmark::State& state) {
    TheSurface();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReduceOurs());
}

// The parts of our time: the adjacency alone, and everything but the collapses.
void BM_Part_Adjacency(benchmark::State& state) {
    const Surface& s = TheSurface();
    for (auto _ : state) {
        // A new object in each pass, so its allocations are timed as they are in ReduceOurs.
        MeshAdjacency adj;
        benchmark::DoNotOptimize(MeshReduceAdjacency(
            12, SIDE * SIDE, s.positions.data(), uint32_t(s.indices.size()), s.indices.data(), 0.1f, &adj));
    }
}

void BM_Part_NoCollapse(benchmark::State& state) {
    // With the full triangle count as target, the mesh meets it from the start.
    const uint32_t all = uint32_t(TheSurface().indices.size() / 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReduceOurs(all));
}

void BM_Reduce_Peer(benchmark::State& state) {
    TheSurface();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReducePeer());
}

}  // namespace

BENCHMARK(BM_Reduce_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce_Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_Adjacency)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_NoCollapse)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const int result = BenchRunWithRatios(argc, argv);
    double oursMean, oursCovered, peerMean, peerCovered;
    const std::vector<uint32_t> ours = ReduceOurs(), peer = ReducePeer();
    MeanDistance(ours, &oursMean, &oursCovered);
    MeanDistance(peer, &peerMean, &peerCovered);
    std::printf("triangles: ours %zu, peer %zu (of %zu)\n", ours.size() / 3, peer.size() / 3,
                TheSurface().indices.size() / 3);
    // A digest of our index list: a change that is meant to be faster only must leave it alone.
    uint64_t digest = 14695981039346656037ull;
    // Multiplying after each xor makes the digest depend on the order of the indices as well as
    // their values, so the same triangles listed differently give another digest.
    for (uint32_t i : ours)
        digest = (digest ^ i) * 1099511628211ull;
    std::printf("our indices: digest %016llx\n", static_cast<unsigned long long>(digest));
    // A ratio below 1 means that ours lies closer to the surface; 0.00 is also printed when the
    // peer's mean is zero. The means leave out uncovered points, so read them together with the
    // covered shares.
    std::printf("mean distance: ours %.4f (%.1f%% covered), peer %.4f (%.1f%% covered), ratio %.2f\n",
                oursMean, oursCovered * 100, peerMean, peerCovered * 100,
                peerMean > 0 ? oursMean / peerMean : 0.0);
    return result;
}
