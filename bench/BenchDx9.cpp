// The transparent-triangle depth sort beside std::sort with the same comparator on the same
// keys, and the per-item transforms (world x view, world x view-projection, both transposed for
// upload) beside Eigen's Matrix4f, in one process; the last lines give the ratios (below 1 is
// faster).
#include "Engine/Gr/Dx9/Dx9Batch.h"
#include "Engine/Gr/Dx9/DxBufferSort.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <Eigen/Dense>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Times two renderer steps against library peers on fixed random input. Input and Transforms build
// their data once and hand out read-only references, so both sides of a pair work on identical
// numbers. The sorts alter their array and therefore start from a fresh copy in each iteration,
// while the transforms only read.
constexpr uint32_t TRIANGLES = 50000;
constexpr uint32_t VERTICES = 30000;

struct SortInput {
    std::vector<float> distances;
    std::vector<uint16_t> indices;
};

const SortInput& Input() {
    static SortInput s_input = [] {
        SortInput in;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> depth(-1000, 1000);
        in.distances.resize(VERTICES);
        for (float& d : in.distances)
            d = depth(rng);
        // Three indices per triangle make 150000. Each stays below 30000, so it fits 16 bits and
        // is a valid position in distances.
        in.indices.resize(3 * TRIANGLES);
        for (uint16_t& i : in.indices)
            i = uint16_t(rng() % VERTICES);
        return in;
    }();
    return s_input;
}

// Three 16-bit values without padding take 6 bytes, so the flat index list can be copied straight
// into an array of these: 50000 x 6 equals 150000 x 2.
struct Tri {
    uint16_t i[3];
};

void TriangleSort_Ours(benchmark::State& state) {
    const SortInput& in = Input();
    std::vector<uint16_t> work(in.indices.size());
    for (auto _ : state) {
        // Without this copy, later iterations would sort already sorted data. It is timed, but the
        // peer copies the same 300000 bytes.
        std::memcpy(work.data(), in.indices.data(), work.size() * 2);
        DxBufferSortTriangles(work.data(), uint32_t(work.size()), in.distances.data(), DX_SORT_SUM);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(TriangleSort_Ours)->Unit(benchmark::kMillisecond);

void TriangleSort_Peer(benchmark::State& state) {
    const SortInput& in = Input();
    std::vector<Tri> work(TRIANGLES);
    const float* d = in.distances.data();
    for (auto _ : state) {
        std::memcpy(work.data(), in.indices.data(), work.size() * sizeof(Tri));
        // The arguments are swapped, so x goes first only when comparing y with x yields 1. Other
        // results count as "not before", which is what std::sort needs for ties.
        std::sort(work.begin(), work.end(),
                  [d](const Tri& x, const Tri& y) { return DxBufferCompareSum(y.i, x.i, d) == 1; });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(TriangleSort_Peer)->Unit(benchmark::kMillisecond);

constexpr uint32_t ITEMS = 1024;

struct TransformInput {
    float view[16];
    float viewProj[16];
    // Stored back to back, 16 floats each, so matrix i begins at i * 16.
    std::vector<float> worlds;  // ITEMS matrices
};

const TransformInput& Transforms() {
    static TransformInput s_input = [] {
        TransformInput in;
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> value(-2, 2);
        for (float& v : in.view)
            v = value(rng);
        for (float& v : in.viewProj)
            v = value(rng);
        in.worlds.resize(ITEMS * 16);
        for (float& v : in.worlds)
            v = value(rng);
        return in;
    }();
    return s_input;
}

void ItemTransforms_Ours(benchmark::State& state) {
    const TransformInput& in = Transforms();
    float out[32];
    for (auto _ : state) {
        for (uint32_t i = 0; i < ITEMS; ++i) {
            const float* world = in.worlds.data() + i * 16;
            // The first half of out takes the view product and the second half the view-projection
            // product. Each item overwrites the last, so DoNotOptimize sits inside the inner loop
            // to keep the results from being dropped.
            DxMatrixMultiplyTransposed(out, world, in.view);
            DxMatrixMultiplyTransposed(out + 16, world, in.viewProj);
            benchmark::DoNotOptimize(out);
        }
    }
}
BENCHMARK(ItemTransforms_Ours)->Unit(benchmark::kMicrosecond);

void ItemTransforms_Peer(benchmark::State& state) {
    using RowMatrix4f = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
    const TransformInput& in = Transforms();
    // A map reads the floats in place without copying. The row-major type matters, since Eigen's
    // default column-major order would take the same 16 floats as the transposed matrix.
    const Eigen::Map<const RowMatrix4f> view(in.view);
    const Eigen::Map<const RowMatrix4f> viewProj(in.viewProj);
    RowMatrix4f out[2];
    for (auto _ : state) {
        for (uint32_t i = 0; i < ITEMS; ++i) {
            const Eigen::Map<const RowMatrix4f> world(in.worlds.data() + i * 16);
            out[0] = (world * view).transpose();
            out[1] = (world * viewProj).transpose();
            benchmark::DoNotOptimize(out);
        }
    }
}
BENCHMARK(ItemTransforms_Peer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
